// The host tests' temporary folder: the one of every test fixture (platform/os/testing).
#pragma once

#include "platform/os/testing/test_files.h"

namespace cadhost::testing {

using platform::testing::TempDir;

}  // namespace cadhost::testing
