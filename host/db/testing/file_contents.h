// The whole contents of a file as bytes, for tests that compare what a save wrote; empty when
// the file cannot be read.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace cadhost::testing {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace cadhost::testing
