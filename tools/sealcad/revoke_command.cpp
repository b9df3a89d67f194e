// sealcad revoke: runs the module's verify command on the drawing and presses the
// verification dialog's revoke button on the named seal; the PIN answers the login dialog.
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "host/runtime/document_manager.h"
#include "platform/dui/scripted_frontend.h"
#include "platform/os/codepage.h"
#include "tools/sealcad/answering_frontend.h"
#include "tools/sealcad/drawing_facts.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/module_run.h"
#include "tools/sealcad/pin_input.h"
#include "tools/sealcad/save_target.h"
#include "tools/sealcad/subcommands.h"

// Argument 0 is the drawing and argument 1 is the seal name, which must also parse as a slot. The
// PIN source comes from --pin-file or --pin-stdin.
bool buildRevokeRequest(const ParsedCommand& command, RevokeRequest* request, std::string* error) {
  *request = RevokeRequest{};
  request->drawing = command.args.at(0);
  request->seal = command.args.at(1);
  if (!parseSealSlot(request->seal, &request->slot, error)) return false;
  request->output = command.value("--output");
  return parsePinSource(command.value("--pin-file"), command.has("--pin-stdin"), &request->pin, error);
}

int runRevoke(const GlobalOptions& global, const ParsedCommand& command) {
  RevokeRequest request;
  std::string error;
  if (!buildRevokeRequest(command, &request, &error)) return usageError(error);
  std::optional<std::string> pin;
  // pin can stay empty. The login dialog then gets no typed PIN, but its OK button is still
  // pressed.
  if (!ReadPin(request.pin, &pin, &error)) return usageError(error);

  AnsweringFrontend host(isatty(STDIN_FILENO) == 1);
  HostSession session(host, global);
  if (!LoadModuleOrSay(session, "revoke")) return session.finish(kExitRefused);
  std::string message;
  // Checked before the drawing is opened and before the module runs any dialog.
  if (!CheckSaveTarget(request.drawing, request.output, &message)) {
    std::cerr << "sealcad: " << message << "\n";
    return session.finish(kExitUnwritable);
  }
  AcApDocument* doc = nullptr;
  // Opened writable; an empty output string means saving in place.
  const int opened = session.openDrawing(request.drawing, false, request.output.value_or(""), &doc, &message);
  if (opened != kExitOk) {
    std::cerr << "sealcad: " << message << "\n";
    return session.finish(opened);
  }
  const std::u16string seal = platform::Utf8ToUtf16Lossy(request.seal);
  // The seal's position in this list is used as the row selected in the dialog's signlist.
  const std::vector<std::u16string> slots = OccupiedSealSlots(doc->database());
  const auto row = std::find(slots.begin(), slots.end(), seal);
  if (row == slots.end()) {
    std::cerr << "sealcad: the drawing has no seal " << request.seal << "\n";
    return session.finish(kExitRefused);
  }

  dui::ScriptedFrontend dialogs(&std::cerr);
  // Actions are queued per dialog name before the command runs. For "Signature" they are select
  // the row, press revoke, then close. The login dialog then gets the PIN and OK.
  dialogs.AddFor("Signature", dui::DialogAction::SelectItem(u"signlist", static_cast<int>(row - slots.begin())));
  dialogs.AddFor("Signature", dui::DialogAction::Click(u"signrevoke"));
  dialogs.AddFor("Signature", dui::DialogAction::Click(u"btnClose"));
  if (pin) dialogs.AddFor("SinglePageSign", dui::DialogAction::TypeText(u"editKeyPin", platform::Utf8ToUtf16Lossy(*pin)));
  dialogs.AddFor("SinglePageSign", dui::DialogAction::Click(u"btnOk"));
  if (!RunModuleCommand(u"GLOBAL_SIGNCHECK", dialogs)) {
    std::cerr << "sealcad: the module did not register GLOBAL_SIGNCHECK\n";
    return session.finish(kExitRefused);
  }
  const std::vector<std::u16string> left = OccupiedSealSlots(doc->database());
  // Success is judged by the slot being gone from the database after the command, not by any
  // dialog result.
  const bool revoked = std::find(left.begin(), left.end(), seal) == left.end();
  // A revocation that is only in memory is none: after a failed save nothing is announced.
  if (acDocManagerPtr()->saveFailed()) return session.finish(kExitUnwritable);
  if (revoked) std::cout << request.seal << " revoked\n";
  // Any alert raised during the run makes the result refused, even when the seal is gone.
  return session.finish(revoked && host.alerts().empty() ? kExitOk : kExitRefused);
}
