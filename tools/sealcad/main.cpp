// sealcad: the command-line CAD host. Parses the command line and hands over to the
// subcommand; every subcommand answers the process's exit status.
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
    std::cout << helpText();
    return kExitOk;
  }
  if (global.version) {
    std::cout << "sealcad " << SEALCAD_VERSION << "\n";
    return kExitOk;
  }
  struct Entry {
    const char* name;
    int (*run)(const GlobalOptions&, const ParsedCommand&);
  };
  static const Entry kCommands[] = {
      {"shell", runShell}, {"sign", runSign}, {"verify", runVerify},
      {"revoke", runRevoke}, {"about", runAbout}, {"keys", runKeys}, {"report", runReport},
  };
  for (const Entry& e : kCommands)
    if (command.name == e.name) return e.run(global, command);
  return usageError("unknown command '" + command.name + "'");
}
