// sealcad shell: the host's command line. At a terminal it edits lines (libedit) and shows the
// module's dialogs to the person; otherwise standard input is a script that answers prompts
// and dialogs alike. The exit status follows the last verification run in the shell.
#include <json/json.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "host/runtime/command_processor.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/editor.h"
#include "host/runtime/host_language.h"
#include "host/runtime/terminal_frontend.h"
#include "platform/dui/frontend.h"
#include "platform/dui/line_script_frontend.h"
#include "platform/dui/terminal_frontend.h"
#include "platform/os/line_editor.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/host_session.h"
#include "tools/sealcad/module_run.h"
#include "tools/sealcad/shell_host_commands.h"
#include "tools/sealcad/subcommands.h"
#include "tools/sealcad/verify_report.h"

namespace {

// The dialog frontend of the shell, installed for its whole length.
class ScopedDialogFrontend {
 public:
  explicit ScopedDialogFrontend(dui::Frontend& frontend) { dui::SetDefaultFrontend(&frontend); }
  ~ScopedDialogFrontend() { dui::SetDefaultFrontend(nullptr); }
  ScopedDialogFrontend(const ScopedDialogFrontend&) = delete;
  ScopedDialogFrontend& operator=(const ScopedDialogFrontend&) = delete;
};

bool isVerification(std::u16string_view name) {
  const std::optional<AcEdCommandEntry> command = acedRegCmds()->lookup(name);
  return command && !hostCommandProcessor().hasBuiltIn(name) && command->globalName == u"GLOBAL_SIGNCHECK";
}

// The status verify would give the current drawing, from the module's report of the
// verification that just ran.
int verificationStatus(VerificationReportFn report) {
  DrawingVerification result;
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string text = report();
  std::string error;
  if (reader->parse(text.data(), text.data() + text.size(), &parsed, &error)) result.seals = parsed["seals"];
  return DrawingStatus(result);
}

}  // namespace

int runShell(const GlobalOptions& global, const ParsedCommand& command) {
  const bool interactive = isatty(STDIN_FILENO) == 1;
  std::unique_ptr<platform::LineReader> reader;
  if (interactive) reader = platform::MakeTerminalLineEditor("sealcad");
  if (!reader) reader = platform::MakeStreamLineReader(std::cin, std::cout);
  TerminalFrontend frontend(*reader, std::cout, std::cerr);
  frontend.setCommandNames(shellCommandNames);
  dui::TerminalFrontend personDialogs(std::cin, std::cout);
  dui::LineScriptFrontend scriptDialogs(std::cin, std::cout);
  ScopedDialogFrontend dialogs(interactive ? static_cast<dui::Frontend&>(personDialogs) : scriptDialogs);

  HostSession session(frontend, global);
  acDocManagerPtr()->trackUnsavedChanges(true);
  ShellHostCommands hostCommands(interactive);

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
  const VerificationReportFn report = global.noModule ? nullptr : FindVerificationReport(ModulePath(global));
  for (const std::string& drawing : command.args) {
    message.clear();
    const int status = session.openDrawing(drawing, false, {}, nullptr, &message, true);
    if (status != kExitOk) std::cerr << "sealcad: " << message << "\n";
    else if (!message.empty()) std::cerr << "sealcad: " << message << "; opened read-only\n";
    hostCommands.noteStatus(status);
  }
  if (interactive)
    acutPrintf(u"%s", std::u16string(hostText(u"Type HELP for the commands, QUIT to end.\n", u"输入 HELP 查看命令，QUIT 退出。\n")).c_str());

  CommandProcessor& processor = hostCommandProcessor();
  std::optional<int> verified;  // the status of the last verification
  while (!hostCommands.quitRequested()) {
    const auto name = processor.readInput(hostText(u"Command: ", u"命令: "), InputKind::Command);
    if (!name) {
      if (frontend.inputExhausted()) {
        hostCommands.noteUnsavedAtEnd();
        break;
      }
      acutPrintf(u"%s\n", std::u16string(hostText(u"*Cancel*", u"*取消*")).c_str());
      continue;
    }
    if (name->empty()) continue;
    const bool verification = report != nullptr && isVerification(*name);
    if (!processor.runCommand(*name)) hostCommands.noteStatus(kExitRefused);
    if (verification) verified = verificationStatus(report);
  }
  // A verification replaces the refusals before it (a mistyped command); a drawing that could
  // not be read or saved still counts.
  int status = hostCommands.status();
  if (verified) status = status == kExitRefused ? *verified : moreSevere(status, *verified);
  return session.finish(status);
}
