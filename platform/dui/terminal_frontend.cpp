#include "platform/dui/terminal_frontend.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "platform/dui/dialog_action.h"
#include "platform/dui/skin_window.h"
#include "platform/dui/text_render.h"
#include "platform/os/codepage.h"

namespace dui {
namespace {

constexpr const char* kHelp =
    "commands: NAME | click NAME | select NAME N | type NAME [TEXT] | toggle N [LIST] | "
    "key enter|escape|N | help\n";

std::string Narrow(std::u16string_view text) {
  auto utf8 = platform::Utf16ToUtf8(text);
  return utf8 ? *utf8 : std::string("?");
}

std::u16string Widen(const std::string& text) {
  auto wide = platform::Utf8ToUtf16(text);
  return wide ? *wide : std::u16string();
}

// A whole number from 1 up, or 0 when |word| is not one.
int Ordinal(const std::string& word) {
  if (word.empty() || word.size() > 6) return 0;
  int n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::u16string FirstListName(const SkinWindow& window) {
  std::u16string name;
  if (window.root() == nullptr) return name;
  window.root()->ForEach([&](Control& c) {
    if (name.empty() && c.kind() == ControlKind::kList) name = c.GetName();
  });
  return name;
}

// Turns echo off on standard input for as long as it lives, when standard input is a terminal.
class HiddenInput {
 public:
  explicit HiddenInput(bool active) {
    if (!active || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    restore_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  ~HiddenInput() {
    if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

 private:
  termios saved_{};
  bool restore_ = false;
};

}  // namespace

bool TerminalFrontend::ReadLine(std::string& line, bool hidden) {
  // Only the process's own standard input can be a terminal whose echo we switch off.
  HiddenInput quiet(hidden && &in_ == &std::cin);
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (hidden) out_ << '\n';
  return true;
}

int TerminalFrontend::RunModal(SkinWindow& window) {
  out_ << RenderWindow(window) << std::flush;
  std::string line;
  while (!window.IsClosed()) {
    out_ << "> " << std::flush;
    if (!ReadLine(line, false)) {
      window.KeyDown(kVkEscape);
      if (!window.IsClosed()) window.Close(-1);
      out_ << '\n';
      break;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) {
      out_ << RenderWindow(window);
      continue;
    }
    if (!Execute(window, line)) out_ << kHelp;
    if (!window.IsClosed()) out_ << RenderWindow(window);
    out_ << std::flush;
  }
  return window.result();
}

bool TerminalFrontend::Execute(SkinWindow& window, const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  DialogAction action;
  if (verb == "help") {
    out_ << kHelp;
    return true;
  } else if (verb == "click") {
    std::string name;
    if (!(words >> name)) return false;
    action = DialogAction::Click(Widen(name));
  } else if (verb == "select") {
    std::string name, number;
    if (!(words >> name >> number) || Ordinal(number) == 0) return false;
    action = DialogAction::SelectItem(Widen(name), Ordinal(number) - 1);
  } else if (verb == "type") {
    std::string name;
    if (!(words >> name)) return false;
    std::string text;
    std::getline(words >> std::ws, text);
    if (text.empty()) {
      out_ << "text: " << std::flush;
      if (!ReadLine(text, true)) return true;
    }
    action = DialogAction::TypeText(Widen(name), Widen(text));
  } else if (verb == "toggle") {
    std::string number, list;
    if (!(words >> number) || Ordinal(number) == 0) return false;
    words >> list;
    action = DialogAction::ToggleRow(list.empty() ? FirstListName(window) : Widen(list), Ordinal(number) - 1);
  } else if (verb == "key") {
    std::string key;
    if (!(words >> key)) return false;
    int vk = key == "enter" ? kVkReturn : key == "escape" || key == "esc" ? kVkEscape : Ordinal(key);
    if (vk == 0) return false;
    action = DialogAction::PressKey(vk);
  } else if (verb == "esc" || verb == "escape") {
    action = DialogAction::PressKey(kVkEscape);
  } else if (verb == "enter") {
    action = DialogAction::PressKey(kVkReturn);
  } else {
    std::string extra;
    if (words >> extra) return false;
    action = DialogAction::Click(Widen(verb));
  }
  const std::string error = ApplyAction(window, action);
  if (!error.empty()) out_ << error << '\n';
  return true;
}

int TerminalFrontend::MessageBox(const SkinWindow* /*owner*/, std::u16string_view text,
                                 std::u16string_view caption, unsigned type) {
  out_ << "[" << Narrow(caption) << "] " << Narrow(text) << '\n';
  if (type != kMbOkCancel) {
    out_ << std::flush;
    return kIdOk;
  }
  out_ << "ok / cancel? " << std::flush;
  std::string answer;
  if (!ReadLine(answer, false)) return kIdCancel;
  return answer.empty() || answer == "ok" || answer == "y" || answer == "yes" ? kIdOk : kIdCancel;
}

void TerminalFrontend::ReportError(std::u16string_view text) {
  out_ << "error: " << Narrow(text) << '\n' << std::flush;
}

}  // namespace dui
