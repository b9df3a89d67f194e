// sealcad: the command-line CAD host. Parses the command line and hands over to the
// subcommand; every subcommand answers the process's exit status.
#include <stdlib.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/sealcad/command_line.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/subcommands.h"

#ifndef SEALCAD_VERSION
#define SEALCAD_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  GlobalOptions global;
  ParsedCommand command;
  std::string error;
  if (!parseCommandLine(args, &global, &command, &error)) return usageError(error);
  if (global.help) {
    std::cout << (command.name.empty() ? helpText() : subcommandHelp(command.name));
    return kExitOk;
  }
  if (global.version) {
    std::cout << "sealcad " << SEALCAD_VERSION << "\n";
    return kExitOk;
  }
  // The key library finds the token through the environment, as it finds --ukey's folder, so
  // the module and the libraries it loads see the same setting.
  if (global.pkcs11Module) setenv("SEALCAD_PKCS11_MODULE", global.pkcs11Module->c_str(), 1);
  if (global.token) setenv("SEALCAD_PKCS11_TOKEN", global.token->c_str(), 1);
  struct Entry {
    const char* name;
    int (*run)(const GlobalOptions&, const ParsedCommand&);
  };
  static const Entry kCommands[] = {
      {"shell", runShell}, {"sign", runSign}, {"verify", runVerify},
      {"revoke", runRevoke}, {"about", runAbout}, {"keys", runKeys}, {"seals", runSeals}, {"report", runReport},
  };
  for (const Entry& e : kCommands)
    if (command.name == e.name) return e.run(global, command);
  return usageError("unknown command '" + command.name + "'");
}
