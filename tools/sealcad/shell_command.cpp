#include <unistd.h>

#include <iostream>

#include "host/runtime/command_processor.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/editor.h"
#include "host/runtime/terminal_frontend.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/host_session.h"
#include "tools/sealcad/shell_host_commands.h"
#include "tools/sealcad/subcommands.h"

int runShell(const GlobalOptions& global, const ParsedCommand& command) {
  const bool interactive = isatty(STDIN_FILENO) == 1;
  TerminalFrontend frontend(std::cin, std::cout, std::cerr, interactive);
  HostSession session(frontend, global);
  ShellHostCommands hostCommands;

  std::string message;
  switch (session.loadModule(&message)) {
    case HostSession::ModuleOutcome::Missing:
      std::cerr << "sealcad: " << message << "; the shell runs without it\n";
      break;
    case HostSession::ModuleOutcome::Failed:
      std::cerr << "sealcad: " << message << "; the shell runs without it\n";
      hostCommands.noteStatus(kExitRefused);
      break;
    default:
      break;
  }
  for (const std::string& drawing : command.args) {
    message.clear();
    const int status = session.openDrawing(drawing, false, {}, nullptr, &message, true);
    if (status != kExitOk) std::cerr << "sealcad: " << message << "\n";
    else if (!message.empty()) std::cerr << "sealcad: " << message << "; opened read-only\n";
    hostCommands.noteStatus(status);
  }

  CommandProcessor& processor = hostCommandProcessor();
  while (!hostCommands.quitRequested()) {
    const auto name = processor.readInput(u"Command: ", InputKind::Command);
    if (!name) {
      if (frontend.inputExhausted()) break;
      acutPrintf(u"*Cancel*\n");
      continue;
    }
    if (name->empty()) continue;
    if (!processor.runCommand(*name)) hostCommands.noteStatus(kExitRefused);
  }
  return session.finish(hostCommands.status());
}
