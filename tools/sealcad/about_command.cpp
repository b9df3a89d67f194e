// sealcad about: loads the module and runs its about command. The dialog is the result: on a
// terminal it is shown and answered there; otherwise its text picture goes to standard output
// and it is closed with Enter. Command-line texts and messages go to standard error.
#include <unistd.h>

#include <iostream>

#include "host/runtime/command_processor.h"
#include "host/runtime/scripted_frontend.h"
#include "platform/dui/scripted_frontend.h"
#include "platform/dui/skin_window.h"
#include "platform/dui/terminal_frontend.h"
#include "platform/dui/text_render.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/host_session.h"
#include "tools/sealcad/subcommands.h"

namespace {

// Prints each dialog and closes it as a user pressing Enter would; counts the dialogs shown.
class PrintingDialogs : public dui::ScriptedFrontend {
 public:
  explicit PrintingDialogs(std::ostream& out) : dui::ScriptedFrontend(&std::cerr), out_(out) {}
  int RunModal(dui::SkinWindow& window) override {
    ++shown;
    out_ << dui::RenderWindow(window) << std::flush;
    window.KeyDown(dui::kVkReturn);
    return dui::ScriptedFrontend::RunModal(window);
  }
  int shown = 0;

 private:
  std::ostream& out_;
};

class CountingTerminalDialogs : public dui::TerminalFrontend {
 public:
  using dui::TerminalFrontend::TerminalFrontend;
  int RunModal(dui::SkinWindow& window) override {
    ++shown;
    return dui::TerminalFrontend::RunModal(window);
  }
  int shown = 0;
};

}  // namespace

int runAbout(const GlobalOptions& global, const ParsedCommand&) {
  ScriptedFrontend host(&std::cerr, &std::cerr);
  HostSession session(host, global);
  std::string message;
  switch (session.loadModule(&message)) {
    case HostSession::ModuleOutcome::Loaded:
      break;
    case HostSession::ModuleOutcome::Skipped:
      std::cerr << "sealcad: 'about' needs the module\n";
      return session.finish(kExitRefused);
    default:
      std::cerr << "sealcad: " << message << "\n";
      return session.finish(kExitRefused);
  }

  const bool interactive = isatty(STDIN_FILENO) == 1;
  PrintingDialogs printed(std::cout);
  CountingTerminalDialogs terminal(std::cin, std::cout);
  dui::Frontend* dialogs = interactive ? static_cast<dui::Frontend*>(&terminal) : &printed;
  dui::SetDefaultFrontend(dialogs);
  const bool ran = hostCommandProcessor().runCommand(u"GLOBAL_ABOUTOUR");
  dui::SetDefaultFrontend(nullptr);
  // The dialog not appearing (a damaged skin archive) has been reported on standard error.
  const int shown = interactive ? terminal.shown : printed.shown;
  return session.finish(ran && shown > 0 ? kExitOk : kExitRefused);
}
