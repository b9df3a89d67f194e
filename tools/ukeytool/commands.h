// The ukeytool commands. Each returns the process exit status: 0 done, 1 failed, 64 usage error.
// Results go to standard output, errors to standard error; PINs are never printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ukeytool {

int RunCreate(const std::vector<std::string>& args);
int RunCaCreate(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunUnlock(const std::vector<std::string>& args);
// ukeytool token SUBCOMMAND ...: PKCS#11 tokens (token_commands.cpp).
int RunToken(const std::vector<std::string>& args);
int RunPasswd(const std::vector<std::string>& args);
int RunRemove(const std::vector<std::string>& args);

}  // namespace ukeytool
