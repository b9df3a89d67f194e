// The administration commands of the sealcloud program: seal add/list/remove and log
// list/export, working on the data folder's registry while the service may be running.
// Each returns the program's exit status (0, 1 on failure, 64 for a usage error).
#pragma once

#include <string>
#include <vector>

namespace sealcloud {

int RunSealCommand(const std::vector<std::string>& args);
int RunLogCommand(const std::vector<std::string>& args);

}  // namespace sealcloud
