/*
 * Runs a modal dialog from lines read off a stream, one command per line, and writes a transcript
 * of what it saw and did. RunModal prints the window's text picture, then reads lines until the
 * window closes; Run parses each line with ParseDialogCommand, echoes it after "> " and applies
 * the resulting action through ApplyAction. Lines after the closing one stay unread in the stream.
 * Text typed into a password control is echoed as stars. At the end of input the window gets
 * Escape.
 */
#include "platform/dui/line_script_frontend.h"

#include "platform/dui/dialog_command.h"
#include "platform/dui/skin_window.h"
#include "platform/dui/text_render.h"
#include "platform/os/codepage.h"

namespace dui {
namespace {

// A string that does not convert to UTF-8 is replaced as a whole by "?", so output never stops on
// bad text.
std::string Narrow(std::u16string_view text) {
  auto utf8 = platform::Utf16ToUtf8(text);
  return utf8 ? *utf8 : std::string("?");
}

// An empty line also counts as blank, since find_first_not_of then finds nothing.
bool Blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

bool IsPasswordField(const SkinWindow& window, const std::u16string& name) {
  const Control* control = window.FindControl(name);
  return control != nullptr && control->IsPassword();
}

// The line as echoed: text typed into a PIN field shows as stars.
std::string Echoed(const SkinWindow& window, const std::string& line, const DialogCommand& command) {
  // Only a complete type command aimed at a password control is rewritten. A kNeedsText line
  // carries no secret and is echoed as typed.
  if (command.kind != DialogCommand::Kind::kAction || command.action.kind != DialogAction::Kind::kTypeText ||
      !IsPasswordField(window, command.action.control))
    return line;
  return "type " + Narrow(command.action.control) + " ******";
}

}  // namespace

// Strips one trailing carriage return, so scripts with CRLF line ends read the same as LF ones.
bool LineScriptFrontend::ReadLine(std::string& line) {
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

int LineScriptFrontend::RunModal(SkinWindow& window) {
  out_ << RenderWindow(window) << std::flush;
  std::string line;
  while (!window.IsClosed()) {
    // The loop ends only by closing. If Escape leaves the window open, Close(-1) forces it shut,
    // so the run cannot spin on an exhausted stream.
    if (!ReadLine(line)) {
      out_ << "> (end of input: escape)\n" << std::flush;
      window.KeyDown(kVkEscape);
      if (!window.IsClosed()) window.Close(-1);
      break;
    }
    // A blank line applies nothing and redraws the window's current state.
    if (Blank(line)) {
      out_ << RenderWindow(window) << std::flush;
      continue;
    }
    Run(window, line);
    out_ << std::flush;
  }
  return window.result();
}

void LineScriptFrontend::Run(SkinWindow& window, const std::string& line) {
  DialogCommand command = ParseDialogCommand(window, line);
  out_ << "> " << Echoed(window, line, command) << '\n';
  switch (command.kind) {
    case DialogCommand::Kind::kHelp:
      out_ << kDialogCommandHelp;
      return;
    case DialogCommand::Kind::kNotUnderstood:
      out_ << "not understood; " << kDialogCommandHelp;
      return;
    case DialogCommand::Kind::kNeedsText: {
      std::string text;
      // With no next line the command is dropped. RunModal's next read also fails, so the
      // end-of-input Escape follows.
      if (!ReadLine(text)) return;
      out_ << "> " << (IsPasswordField(window, command.action.control) ? std::string("******") : text) << '\n';
      command.action.text = platform::Utf8ToUtf16(text).value_or(u"");
      break;
    }
    case DialogCommand::Kind::kAction:
      break;
  }
  const std::string error = ApplyAction(window, command.action);
  if (!error.empty()) out_ << error << '\n';
}

int LineScriptFrontend::MessageBox(const SkinWindow* /*owner*/, std::u16string_view text,
                                   std::u16string_view caption, unsigned type) {
  out_ << "[" << Narrow(caption) << "] " << Narrow(text) << '\n';
  // Only kMbOkCancel reads a line. Any other type answers kIdOk without touching the input, so the
  // next line stays for the caller.
  if (type != kMbOkCancel) {
    out_ << std::flush;
    return kIdOk;
  }
  std::string answer;
  if (!ReadLine(answer)) {
    out_ << "> (end of input: cancel)\n" << std::flush;
    return kIdCancel;
  }
  out_ << "> " << answer << '\n' << std::flush;
  // The match is exact and case-sensitive apart from the listed "ok"/"OK" pair. For example, "Yes"
  // or "ok " cancels.
  const bool ok = answer.empty() || answer == "ok" || answer == "OK" || answer == "y" || answer == "yes" ||
                  answer == "确定";
  return ok ? kIdOk : kIdCancel;
}

void LineScriptFrontend::ReportError(std::u16string_view text) {
  out_ << "error: " << Narrow(text) << '\n' << std::flush;
}

}  // namespace dui
