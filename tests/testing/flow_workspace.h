// The workspace tests/data/flow_workspace.sh prepares for the tests that drive the installed
// programs (the installed tree, the software key devices, sealcloud on loopback, the sample
// drawings), made in a scratch folder of its own and removed with it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/testing/shell_helpers.h"

namespace sealtest {

// Makes the scratch folder "`name`-XXXXXX" in the temporary folder and prepares the workspace
// in it; the script's output goes to setup.log there. The folder (empty when none could be
// made), with the script's exit status in *status (-1 without a folder).
inline std::filesystem::path makeFlowWorkspace(const std::string& name, int* status) {
  *status = -1;
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::string source = env("SEALCAD_SOURCE_DIR", ".");
  *status = shell("bash " + shellQuoted(source + "/tests/data/flow_workspace.sh") + " " +
                  shellQuoted(env("SEALCAD_CMAKE", "cmake")) + " " + shellQuoted(env("SEALCAD_BUILD_DIR", ".")) + " " +
                  shellQuoted(source) + " " + shellQuoted(pattern) + " >" + shellQuoted(pattern + "/setup.log") + " 2>&1");
  return pattern;
}

// Stops the workspace's sealcloud and removes the folder; nothing for an empty path.
inline void removeFlowWorkspace(const std::filesystem::path& root) {
  if (root.empty()) return;
  if (std::filesystem::exists(root / "cloud.pid"))
    shell("kill $(cat " + shellQuoted((root / "cloud.pid").string()) + ") 2>/dev/null");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace sealtest
