// Loads the key device library ("ElectronicSealSkf.so") from the module's own folder at start,
// so its failure shows at once and its dependencies are found beside it.
//
// The library stays loaded until the process ends; its handle is not kept. The outcome,
// "OK" or "err=<number>", goes to standard error: standard output carries sealcad's
// machine-readable results. Main thread, at initialisation.
#pragma once

#include <string>

// Loads `path`; true on success. Prints the outcome as described above.
bool PreloadKeyLibrary(const std::string& path);
// The library's path: the folder of the module that holds this code + "ElectronicSealSkf.so".
std::string KeyLibraryPath();
