/*
 * Prints sealcad's error messages on standard error and returns the exit status for each case:
 * usage errors point to --help and give kExitUsage, and unavailable subcommands give kExitRefused.
 */
#include <iostream>

#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/subcommands.h"

int usageError(const std::string& message) {
  std::cerr << "sealcad: " << message << "\nTry 'sealcad --help'.\n";
  return kExitUsage;
}

int notAvailableYet(const std::string& subcommand) {
  std::cerr << "sealcad: '" << subcommand << "' is not available yet\n";
  return kExitRefused;
}
