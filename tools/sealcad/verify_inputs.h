// The drawings one `sealcad verify` run checks: the paths as given, with every folder replaced
// by the DXF files below it.
#pragma once

#include <string>
#include <vector>

struct VerifyInput {
  std::string path;   // the drawing, or the folder that could not be read
  std::string error;  // set when a folder below a given one could not be listed
};

// Expands the command line's paths in their order. A path that is not a folder stays as it is
// (a file of any kind, or a path that does not exist: opening it reports why). A folder gives
// the files below it, at any depth, whose names end in ".dxf" in any case, sorted by path.
// Links below a folder are followed only while their target stays inside the folder given;
// a folder reached a second time (a link loop) is not entered again. *notes gets one line per
// link skipped for pointing out of the folder and per folder given that holds no drawing.
std::vector<VerifyInput> ExpandVerifyInputs(const std::vector<std::string>& paths, std::vector<std::string>* notes);
