// The whole contents of a file as bytes, for tests that compare what a save wrote; empty when
// the file cannot be read.
#pragma once

#include <string>

#include "platform/os/testing/test_files.h"

namespace cadhost::testing {

inline std::string slurp(const std::string& path) { return platform::testing::ReadFileText(path); }

}  // namespace cadhost::testing
