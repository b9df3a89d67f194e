/*
 * Turns one line typed at the terminal into a DialogCommand: an action, a help request, a request
 * for text still to be typed, or the default-constructed not-understood command. The first word
 * picks the verb. Numbers the user types start from 1 and become 0-based indices. A single word
 * that is no verb is a click on the control of that name. The window is read only to find a list
 * for a toggle that names none.
 */
#include "platform/dui/dialog_command.h"

#include <sstream>

#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"

namespace dui {
namespace {

std::u16string Widen(const std::string& text) {
  auto wide = platform::Utf8ToUtf16(text);
  return wide ? *wide : std::u16string();
}

// A whole number from 1 up, or 0 when |word| is not one.
int Ordinal(const std::string& word) {
  // Six digits at most keep n below 1000000, far from int overflow. Examples: "12" gives 12, while
  // "0", "-1" and "2a" give 0, which callers treat as no number.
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
  // Lists are visited in tree order whether shown or not. An unnamed list leaves the name empty,
  // so the search goes on to the next list; the result is empty when no list has a name.
  window.root()->ForEach([&](Control& c) {
    if (name.empty() && c.kind() == ControlKind::kList) name = c.GetName();
  });
  return name;
}

DialogCommand Action(DialogAction action) {
  DialogCommand command;
  command.kind = DialogCommand::Kind::kAction;
  command.action = std::move(action);
  return command;
}

}  // namespace

const char* const kDialogCommandHelp =
    "commands: NAME | click NAME | select NAME N | type NAME [TEXT] | toggle N [LIST] | "
    "key enter|escape|N | help\n";

DialogCommand ParseDialogCommand(const SkinWindow& window, const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  DialogCommand notUnderstood;
  if (verb.empty()) return notUnderstood;
  if (verb == "help") {
    DialogCommand help;
    help.kind = DialogCommand::Kind::kHelp;
    return help;
  }
  if (verb == "click") {
    std::string name;
    if (!(words >> name)) return notUnderstood;
    return Action(DialogAction::Click(Widen(name)));
  }
  if (verb == "select") {
    std::string name, number;
    if (!(words >> name >> number) || Ordinal(number) == 0) return notUnderstood;
    // Example: "select fruit 1" selects index 0.
    return Action(DialogAction::SelectItem(Widen(name), Ordinal(number) - 1));
  }
  if (verb == "type") {
    std::string name;
    if (!(words >> name)) return notUnderstood;
    std::string text;
    // After skipping leading spaces, the rest of the line is kept as the text, inner spaces
    // included. With no text, kNeedsText carries a TypeText action with empty text for the
    // frontend to fill.
    std::getline(words >> std::ws, text);
    if (text.empty()) {
      DialogCommand needsText;
      needsText.kind = DialogCommand::Kind::kNeedsText;
      needsText.action = DialogAction::TypeText(Widen(name), u"");
      return needsText;
    }
    return Action(DialogAction::TypeText(Widen(name), Widen(text)));
  }
  if (verb == "toggle") {
    std::string number, list;
    if (!(words >> number) || Ordinal(number) == 0) return notUnderstood;
    // The list name is optional; a failed read leaves it empty.
    words >> list;
    return Action(DialogAction::ToggleRow(list.empty() ? FirstListName(window) : Widen(list), Ordinal(number) - 1));
  }
  if (verb == "key") {
    std::string key;
    if (!(words >> key)) return notUnderstood;
    // "enter", "escape" and "esc" map to named keys; any other word must be a number from 1 up,
    // taken as the virtual key code.
    const int vk = key == "enter" ? kVkReturn : key == "escape" || key == "esc" ? kVkEscape : Ordinal(key);
    if (vk == 0) return notUnderstood;
    return Action(DialogAction::PressKey(vk));
  }
  if (verb == "esc" || verb == "escape") return Action(DialogAction::PressKey(kVkEscape));
  if (verb == "enter") return Action(DialogAction::PressKey(kVkReturn));
  // A single unknown word with anything after it is rejected, so "clik ok" does not become a click
  // on a control named "clik".
  std::string extra;
  if (words >> extra) return notUnderstood;
  return Action(DialogAction::Click(Widen(verb)));
}

}  // namespace dui
