// sealcad sign: runs the module's sign command on one drawing, answering the signing dialog
// and the two point prompts from the options, and prints the name of the stored seal. On a
// terminal the signing dialog is shown to the person unless the options answer all of it
// (certificate, layers and a PIN source); what the options do answer is filled in first.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "host/runtime/document_manager.h"
#include "host/runtime/text_escape.h"
#include "platform/dui/dialog_action.h"
#include "platform/dui/scripted_frontend.h"
#include "platform/dui/skin_window.h"
#include "platform/dui/terminal_frontend.h"
#include "platform/os/codepage.h"
#include "tools/sealcad/answering_frontend.h"
#include "tools/sealcad/drawing_facts.h"
#include "tools/sealcad/exit_status.h"
#include "tools/sealcad/key_library.h"
#include "tools/sealcad/module_run.h"
#include "tools/sealcad/pin_input.h"
#include "tools/sealcad/save_target.h"
#include "tools/sealcad/subcommands.h"

bool buildSignRequest(const ParsedCommand& command, SignRequest* request, std::string* error) {
  *request = SignRequest{};
  request->drawing = command.args.at(0);
  request->output = command.value("--output");
  if (const auto cert = command.value("--cert")) {
    int index = 0;
    if (!parseCertIndex(*cert, &index, error)) return false;
    request->cert = index;
  }
  if (!parsePinSource(command.value("--pin-file"), command.has("--pin-stdin"), &request->pin, error)) return false;
  if (const auto layers = command.value("--layers")) {
    std::vector<std::string> names;
    if (!parseLayerList(*layers, &names, error)) return false;
    request->layers = std::move(names);
  }
  if (const auto answer = command.value("--if-no-time-stamp")) {
    if (*answer != "continue" && *answer != "cancel") {
      *error = "--if-no-time-stamp takes continue or cancel";
      return false;
    }
    request->withoutTimeStamp = *answer == "continue";
  }
  for (const auto& [option, target] : {std::pair{"--at", &request->at}, std::pair{"--corner", &request->corner}}) {
    if (const auto text = command.value(option)) {
      PlanePoint point;
      if (!parsePlanePoint(option, *text, &point, error)) return false;
      *target = point;
    }
  }
  // The seal's rectangle needs both corners, and two corners that span an area.
  if (request->at.has_value() != request->corner.has_value()) {
    *error = std::string(request->at ? "--at needs --corner" : "--corner needs --at") +
             ": give both corners of the seal's rectangle, each written X,Y";
    return false;
  }
  if (request->at && (request->at->x == request->corner->x || request->at->y == request->corner->y)) {
    *error = "--at and --corner span no area: give two opposite corners, each written X,Y, that differ in X and in Y";
    return false;
  }
  return true;
}

namespace {

std::u16string PointAnswer(const PlanePoint& p) {
  std::ostringstream text;
  text.precision(17);
  text << p.x << "," << p.y;
  return platform::Utf8ToUtf16Lossy(text.str());
}

// The row of `layer` among the dialog's rows: an exact match first, else one that differs in
// ASCII case only (the drawing's layer table does not tell those apart). -1 when absent.
int LayerRow(const std::vector<std::u16string>& rows, const std::u16string& layer) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == layer) return static_cast<int>(i);
  auto fold = [](std::u16string s) {
    for (char16_t& c : s)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
  };
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (fold(rows[i]) == fold(layer)) return static_cast<int>(i);
  return -1;
}

// The signing dialog shown to a person at the terminal with the options' answers filled in
// first; the person checks them, changes what they like and confirms or cancels.
class PrefilledDialogs : public dui::Frontend {
 public:
  PrefilledDialogs(dui::Frontend& person, std::vector<dui::DialogAction> answers)
      : person_(person), answers_(std::move(answers)) {}

  int RunModal(dui::SkinWindow& window) override {
    if (window.GetWindowClassName() == "SinglePageSign") {
      for (const dui::DialogAction& answer : answers_) {
        const std::string why = dui::ApplyAction(window, answer);
        if (!why.empty()) std::cerr << "sealcad: " << why << "\n";
        if (window.IsClosed()) return window.result();
      }
      answers_.clear();
    }
    return person_.RunModal(window);
  }
  int MessageBox(const dui::SkinWindow* owner, std::u16string_view text, std::u16string_view caption,
                 unsigned type) override {
    return person_.MessageBox(owner, text, caption, type);
  }
  void ReportError(std::u16string_view text) override { person_.ReportError(text); }

 private:
  dui::Frontend& person_;
  std::vector<dui::DialogAction> answers_;
};

}  // namespace

int runSign(const GlobalOptions& global, const ParsedCommand& command) {
  SignRequest request;
  std::string error;
  if (!buildSignRequest(command, &request, &error)) return usageError(error);
  // A person at a terminal types the PIN inside the signing dialog, after choosing the
  // certificate it belongs to.
  std::optional<std::string> pin;
  if (!ReadPin(request.pin, &pin, &error, false)) return usageError(error);

  const bool interactive = isatty(STDIN_FILENO) == 1;
  AnsweringFrontend host(interactive);
  if (request.at) {
    host.addAnswer(PointAnswer(*request.at));
    if (request.corner) host.addAnswer(PointAnswer(*request.corner));
  }
  // The question after a failed time stamp: the option answers it; without the option a
  // person at the terminal is asked, and without a terminal the signing is cancelled.
  if (request.withoutTimeStamp) {
    host.answerQuestion(u"时间戳服务器出现异常", *request.withoutTimeStamp ? HOST_IDOK : HOST_IDCANCEL);
  }
  HostSession session(host, global);
  if (!LoadModuleOrSay(session, "sign")) return session.finish(kExitRefused);
  // An entry beyond the device's certificates is a wrong command line, found before anything
  // is opened; the dialog would otherwise keep its first entry and sign with that.
  if (request.cert) {
    const int count = KeyCertificateCount(global);
    if (count >= 0 && *request.cert >= count)
      return session.finish(usageError("--cert " + std::to_string(*request.cert) + ": the key device has " +
                                       std::to_string(count) + " certificate" + (count == 1 ? "" : "s") +
                                       (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : "")));
  }

  std::string message;
  if (!CheckSaveTarget(request.drawing, request.output, &message)) {
    std::cerr << "sealcad: " << message << "\n";
    return session.finish(kExitUnwritable);
  }
  AcApDocument* doc = nullptr;
  const int opened = session.openDrawing(request.drawing, false, request.output.value_or(""), &doc, &message);
  if (opened != kExitOk) {
    std::cerr << "sealcad: " << message << "\n";
    return session.finish(opened);
  }
  const std::vector<std::u16string> before = OccupiedSealSlots(doc->database());
  const std::vector<std::u16string> rows = SigningDialogLayers(doc->database());

  // The options' answers to the signing dialog, in the order a person would give them: the
  // certificate first (choosing one empties the PIN field), then the PIN, then the layers.
  std::vector<dui::DialogAction> answers;
  if (request.cert) answers.push_back(dui::DialogAction::SelectItem(u"comboKeyName", *request.cert));
  if (pin) answers.push_back(dui::DialogAction::TypeText(u"editKeyPin", platform::Utf8ToUtf16Lossy(*pin)));
  if (request.layers) {
    answers.push_back(dui::DialogAction::Click(u"unprotect"));
    // A row is ticked once however often its layer is named: a second click would untick it.
    std::vector<int> ticked;
    for (const std::string& layer : *request.layers) {
      const int row = LayerRow(rows, platform::Utf8ToUtf16Lossy(layer));
      if (row < 0) {
        std::cerr << "sealcad: the drawing has no layer '" << escapeForDisplayUtf8(layer) << "' to protect\n";
        return session.finish(kExitRefused);
      }
      if (std::find(ticked.begin(), ticked.end(), row) != ticked.end()) continue;
      ticked.push_back(row);
      answers.push_back(dui::DialogAction::ToggleRow(u"list_data", row));
    }
  }
  const bool answeredAll = request.cert && request.layers && pin;
  const bool askPerson = interactive && !answeredAll;

  dui::ScriptedFrontend scripted(&std::cerr);
  dui::TerminalFrontend terminal(std::cin, std::cerr);
  PrefilledDialogs prefilled(terminal, answers);
  for (const dui::DialogAction& answer : answers) scripted.AddFor("SinglePageSign", answer);
  scripted.AddFor("SinglePageSign", dui::DialogAction::Click(u"btnOk"));
  dui::Frontend& dialogs = askPerson ? static_cast<dui::Frontend&>(prefilled) : scripted;

  if (!RunModuleCommand(u"GLOBAL_SIGNATURE", dialogs)) {
    std::cerr << "sealcad: the module did not register GLOBAL_SIGNATURE\n";
    return session.finish(kExitRefused);
  }
  std::vector<std::u16string> added;
  for (const std::u16string& slot : OccupiedSealSlots(doc->database()))
    if (std::find(before.begin(), before.end(), slot) == before.end()) added.push_back(slot);
  // A seal that is only in memory is no seal: after a failed save nothing is announced.
  if (acDocManagerPtr()->saveFailed()) return session.finish(kExitUnwritable);
  for (const std::u16string& slot : added) std::cout << platform::Utf16ToUtf8Lossy(slot) << "\n";
  const bool clean = host.alerts().empty() && scripted.errors().empty();
  return session.finish(added.size() == 1 && clean ? kExitOk : kExitRefused);
}
