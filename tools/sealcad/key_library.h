// The key device library beside the module, opened by sealcad itself (the module preloads the
// same file), so sealcad can read the device without depending on the library at link time.
#pragma once

#include <string>

#include "platform/softkey/cert_parser.h"
#include "platform/softkey/key_operator.h"
#include "platform/softkey/slot_description.h"
#include "tools/sealcad/command_line.h"

struct KeyLibrary {
  void* handle = nullptr;
  decltype(&CreateKeyOpertor) create = nullptr;
  decltype(&ReleaseKeyOpertor) release = nullptr;
  decltype(&SetKeyDeviceFolder) setFolder = nullptr;
  decltype(&DecodeCert) decode = nullptr;
  decltype(&ReleaseCertParser) releaseParser = nullptr;
  decltype(&DescribeKeySlot) describe = nullptr;

  KeyLibrary() = default;
  KeyLibrary(const KeyLibrary&) = delete;
  KeyLibrary& operator=(const KeyLibrary&) = delete;
  ~KeyLibrary();
  // False when the file cannot be opened or lacks one of the functions.
  bool Load(const std::string& path);
};

// ElectronicSealSkf.so in the folder of the module the options name.
std::string KeyLibraryPath(const GlobalOptions& global);

// The number of certificates on the key device the options name (--ukey); -1 when the
// library cannot be loaded or used.
int KeyCertificateCount(const GlobalOptions& global);
