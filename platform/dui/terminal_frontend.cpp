/*
 * Drives a skin dialog from a text terminal. RunModal renders the window as text, reads one
 * command line at a time and passes it to Execute, which turns words into a control through names,
 * visible labels or the PIN shortcut. Execute then acts through the window's Click, SelectItem,
 * TypeText and KeyDown until the window closes, and returns the window's result. In transcript
 * mode prompts and key hints are left out and each input line is echoed with "> ". PIN text is
 * masked in that echo, typed without terminal echo and overwritten once it has been used.
 */
#include "platform/dui/terminal_frontend.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "platform/dui/control_labels.h"
#include "platform/dui/skin_window.h"
#include "platform/dui/text_render.h"
#include "platform/os/codepage.h"

namespace dui {
namespace {

constexpr const char* kCommands =
    "commands, one per line:\n"
    "  LABEL              press the button or box showing LABEL; for a field, type into it\n"
    "  LABEL N [N...]     pick entry N of the list or combo box captioned LABEL; in a list of\n"
    "                     rows with boxes, mark or unmark rows N...\n"
    "  N [N...]           the same, when the dialog has one list or combo box\n"
    "  pin                type the PIN (read on the next line, not shown)\n"
    "  enter | esc        press Enter or Escape (Escape cancels); so does a line with the ESC key\n"
    "  (empty line)       show the dialog again\n"
    "  help               this list\n"
    "names instead of labels: NAME | click NAME | select NAME N | type NAME [TEXT] |\n"
    "  toggle N [LIST] | key enter|escape|N\n";

constexpr const char* kShortHelp =
    "commands: LABEL | LABEL N | N | pin | NAME | click NAME | select NAME N | type NAME [TEXT] | "
    "toggle N [LIST] | key enter|escape|N | enter | esc | help";

// Text that cannot be converted becomes "?" instead of failing.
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of |line| and, for each, where the rest of the line after it begins.
struct Words {
  // Words split on spaces and tabs only.
  std::vector<std::string> words;
  // For each word, the index of the first non-blank after it, or the line length when nothing
  // follows. In "type pin 1234" entry 1 is 9, where "1234" starts.
  std::vector<size_t> restAt;

  explicit Words(const std::string& line) {
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && IsBlank(line[i])) ++i;
      if (i == line.size()) break;
      const size_t start = i;
      while (i < line.size() && !IsBlank(line[i])) ++i;
      words.push_back(line.substr(start, i - start));
      size_t rest = i;
      while (rest < line.size() && IsBlank(line[rest])) ++rest;
      restAt.push_back(rest);
    }
  }
  std::vector<std::string> After(size_t index) const {
    // Clamped, so an index at or past the last word gives an empty list.
    return {words.begin() + static_cast<std::ptrdiff_t>(std::min(index + 1, words.size())), words.end()};
  }
};

bool SameAscii(const std::string& a, const char* b) {
  // Only the first argument is lowered, so b must already be lowercase ASCII.
  std::string lower = a;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == b;
}

// How a control is called in messages: its label, else its name.
std::string Called(const Control& c) {
  const std::u16string label = VisibleLabel(c);
  return Narrow(label.empty() ? c.GetName() : label);
}

std::string KindName(const Control& c) {
  switch (c.kind()) {
    case ControlKind::kButton:
      return "button";
    case ControlKind::kCheckBox:
    case ControlKind::kOption:
      return "box";
    case ControlKind::kEdit:
      return c.IsPassword() ? "PIN field" : "field";
    case ControlKind::kCombo:
      return "combo box";
    case ControlKind::kList:
      return "list";
    default:
      return "text";
  }
}

std::string EntryWord(const Control& list) { return list.kind() == ControlKind::kCombo ? "entry" : "row"; }

// "entries 1 to 3" / "entry 1".
std::string Range(const Control& list) {
  // For a combo with 3 entries this gives "entries 1 to 3"; a list with 1 row gives "row 1".
  const size_t n = list.GetCount();
  if (n == 0) return list.kind() == ControlKind::kCombo ? "no entries" : "no rows";
  if (n == 1) return EntryWord(list) + " 1";
  return (list.kind() == ControlKind::kCombo ? "entries" : "rows") + std::string(" 1 to ") + std::to_string(n);
}

// The numbers of |words|, each within the rows of |list|; an empty text, or why not.
std::string Numbers(const Control& list, const std::string& called, const std::vector<std::string>& words,
                    std::vector<int>* rows) {
  if (list.GetCount() == 0) return called + " has " + Range(list) + " to pick from.";
  if (words.empty()) return "pick from " + called + " by number: " + called + " N (" + Range(list) + ").";
  for (const std::string& w : words) {
    const int n = Ordinal(w);
    if (n == 0) return "\"" + w + "\" is not a number; pick from " + called + " with " + Range(list) + ".";
    if (static_cast<size_t>(n) > list.GetCount())
      return called + " has " + Range(list) + "; there is no " + EntryWord(list) + " " + w + ".";
    // Words are 1-based for the person and stored 0-based. Checking stops at the first bad word;
    // rows may then hold earlier entries, but the caller returns the error and does not use them.
    rows->push_back(n - 1);
  }
  return {};
}

std::u16string FirstListName(const SkinWindow& window) {
  std::u16string name;
  if (window.root() == nullptr) return name;
  window.root()->ForEach([&](Control& c) {
    // Only kList controls count, so combo boxes are never chosen. The first list met in ForEach
    // order wins.
    if (name.empty() && c.kind() == ControlKind::kList) name = c.GetName();
  });
  return name;
}

// Overwrites a text that may hold a PIN before it is released.
void Wipe(std::string& text) {
  // The bytes are overwritten before clear, since clear alone leaves them in the buffer.
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

// Turns echo off on standard input for as long as it lives, when standard input is a terminal.
class HiddenInput {
 public:
  explicit HiddenInput(bool active) {
    // Does nothing when inactive, when input is not a terminal or when the settings cannot be
    // read. restore_ then stays false and the destructor leaves the terminal alone.
    if (!active || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The saved settings are put back only when the change took effect.
    restore_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  ~HiddenInput() {
    if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

 private:
  termios saved_{};
  bool restore_ = false;
};

// The control a person means by |word|: a control name, else a visible label, else "pin" for
// the dialog's only PIN field. Null with *error set when there is none or more than one.
Control* Resolve(const SkinWindow& window, const std::string& word, std::string* error) {
  // Order matters: an exact control name beats a visible label, and "pin" or "password" only means
  // the PIN field when no label matches that word.
  if (Control* named = window.FindControl(Widen(word))) return named;
  std::vector<Control*> found = FindByLabel(window, Widen(word));
  if (found.empty() && (SameAscii(word, "pin") || SameAscii(word, "password"))) found = PasswordFields(window);
  if (found.size() == 1) return found.front();
  if (found.empty()) {
    *error = "nothing in this dialog is called \"" + word + "\"; type help to see what is.";
  } else {
    *error = "\"" + word + "\" could mean " + std::to_string(found.size()) + " controls (";
    // The candidates are listed by control name, which the person can type to choose one.
    for (size_t i = 0; i < found.size(); ++i) *error += (i ? ", " : "") + Narrow(found[i]->GetName());
    *error += "); type the name of the one you mean.";
  }
  return nullptr;
}

}  // namespace

std::string KeysLine(const SkinWindow& window) {
  std::vector<std::string> keys;
  const std::vector<Control*> numbered = NumberedControls(window);
  for (Control* list : numbered) {
    const std::string many = RowsHaveCheckBoxes(*list) ? " N [N...]" : " N";
    // With a single numbered control the hint drops its label, so " N" becomes "N", matching the
    // bare-number command.
    keys.push_back(numbered.size() == 1 ? many.substr(1) : Called(*list) + many);
  }
  const std::vector<Control*> pins = PasswordFields(window);
  bool boxes = false;
  std::string buttons;
  if (window.root() != nullptr) {
    window.root()->ForEach([&](Control& c) {
      // Hidden controls are not listed. All shown buttons go into one entry, and shown checkable
      // controls that have text add one "a box's label" entry.
      if (!IsShown(c)) return;
      if (c.kind() == ControlKind::kEdit) {
        keys.push_back(c.IsPassword() && pins.size() == 1 ? "pin (typed on the next line, not shown)"
                                                          : Called(c) + " (then the text)");
      } else if (c.IsCheckable() && !c.GetText().empty()) {
        boxes = true;
      } else if (c.kind() == ControlKind::kButton) {
        buttons += (buttons.empty() ? "" : " ") + Called(c);
      }
    });
  }
  if (!buttons.empty()) keys.push_back(buttons);
  if (boxes) keys.push_back("a box's label");
  keys.push_back("enter");
  keys.push_back("esc cancels");
  keys.push_back("help");
  std::string line = "keys:";
  for (size_t i = 0; i < keys.size(); ++i) line += (i ? " | " : " ") + keys[i];
  return line;
}

bool TerminalFrontend::ReadLine(std::string& line, bool hidden, const std::string& prompt) {
  // Only the process's own standard input can be a terminal whose echo we switch off. Echo
  // goes off before the prompt appears, so nothing typed after it is shown.
  HiddenInput quiet(hidden && !transcript_ && &in_ == &std::cin);
  if (!prompt.empty() && !transcript_) out_ << prompt << std::flush;
  if (!std::getline(in_, line)) return false;
  // Removes a carriage return left by input with CRLF line ends.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The person's Enter was not echoed, so a newline is printed to end the prompt line.
  if (hidden && !transcript_) out_ << '\n';
  return true;
}

void TerminalFrontend::Render(const SkinWindow& window) {
  out_ << RenderWindow(window);
  if (!transcript_) out_ << KeysLine(window) << '\n';
}

void TerminalFrontend::Transcribe(const std::string& shown) {
  if (transcript_) out_ << "> " << shown << '\n';
}

std::string TerminalFrontend::Echoed(const SkinWindow& window, const std::string& line) const {
  const Words parsed(line);
  const std::vector<std::string>& w = parsed.words;
  // The word that names the field, when the line types text given on it.
  size_t field = w.size() >= 3 && w[0] == "type" ? 1 : w.size() >= 2 && w[0] != "type" ? 0 : w.size();
  if (field == w.size()) return line;
  std::string unused;
  const Control* c = Resolve(window, w[field], &unused);
  if (c == nullptr || c->kind() != ControlKind::kEdit || !c->IsPassword()) return line;
  // Everything from the start of the typed text is masked, so "pin 1234" is echoed as "pin
  // ******".
  return line.substr(0, parsed.restAt[field]) + "******";
}

int TerminalFrontend::RunModal(SkinWindow& window) {
  Render(window);
  out_ << std::flush;
  std::string line;
  while (!window.IsClosed()) {
    if (!ReadLine(line, false, "> ")) {
      out_ << (transcript_ ? "> (end of input: escape)\n" : "\n");
      // End of input acts like Escape. If the dialog ignores Escape, it is closed with -1 so the
      // loop cannot run forever.
      window.KeyDown(kVkEscape);
      if (!window.IsClosed()) window.Close(-1);
      out_ << std::flush;
      break;
    }
    Transcribe(Echoed(window, line));
    // A blank line only shows the dialog again.
    if (line.find_first_not_of(" \t") == std::string::npos) {
      Render(window);
      out_ << std::flush;
      continue;
    }
    const std::string error = Execute(window, line);
    Wipe(line);  // it may have held typed text
    // After an error the dialog is not redrawn; after a success it is redrawn only while it is
    // still open and the session is interactive.
    if (!error.empty()) {
      out_ << error << '\n';
    } else if (!window.IsClosed() && !transcript_) {
      Render(window);
    }
    out_ << std::flush;
  }
  return window.result();
}

std::string TerminalFrontend::Execute(SkinWindow& window, const std::string& line) {
  // The ESC key itself: a terminal in line mode hands it over as the byte 0x1b.
  if (line.find_first_not_of(" \t\x1b") == std::string::npos) {
    window.KeyDown(kVkEscape);
    return {};
  }
  // Other keys that send control bytes (arrows, function keys) mean nothing here; their bytes
  // are not printed back, since they would move the cursor.
  if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }))
    return "keys such as the arrows do nothing in a dialog; type a command and press Enter (help lists them).";
  const Words parsed(line);
  const std::vector<std::string>& w = parsed.words;
  const std::string& verb = w.front();
  std::string error;
  // Verbs are checked before control names, so a control named like a verb is reached through
  // click, select or type instead.
  if (verb == "help" || verb == "?") {
    Help(window);
    return {};
  }
  if (verb == "esc" || verb == "escape") {
    window.KeyDown(kVkEscape);
    return {};
  }
  if (verb == "enter") {
    window.KeyDown(kVkReturn);
    return {};
  }
  if (verb == "key") {
    const std::string key = w.size() == 2 ? w[1] : std::string();
    // Besides enter and escape, a positive number is passed on as a virtual key code.
    const int vk = key == "enter" ? kVkReturn : key == "escape" || key == "esc" ? kVkEscape : Ordinal(key);
    if (vk == 0) return kShortHelp;
    window.KeyDown(vk);
    return {};
  }
  if (verb == "click") {
    if (w.size() != 2) return kShortHelp;
    Control* c = Resolve(window, w[1], &error);
    if (c == nullptr) return error;
    return window.Click(c) ? std::string() : "\"" + w[1] + "\" cannot be clicked.";
  }
  if (verb == "select") {
    // Ordinal is checked here so a non-number gives the short help. Numbers below then checks the
    // range.
    if (w.size() != 3 || Ordinal(w[2]) == 0) return kShortHelp;
    Control* c = Resolve(window, w[1], &error);
    if (c == nullptr) return error;
    if (c->kind() != ControlKind::kCombo && c->kind() != ControlKind::kList)
      return "\"" + w[1] + "\" is not a list or combo box.";
    std::vector<int> rows;
    if (error = Numbers(*c, w[1], {w[2]}, &rows); !error.empty()) return error;
    return window.SelectItem(c, rows.front()) ? std::string() : "\"" + w[1] + "\" cannot be changed now.";
  }
  if (verb == "type") {
    if (w.size() < 2) return kShortHelp;
    Control* c = Resolve(window, w[1], &error);
    if (c == nullptr) return error;
    // Text is given when anything follows the name, and it keeps inner spaces, so "type note a b"
    // types "a b".
    const bool given = parsed.restAt[1] < line.size();
    return TypeInto(window, *c, w[1], given ? line.substr(parsed.restAt[1]) : std::string(), given);
  }
  if (verb == "toggle") {
    if (w.size() < 2 || w.size() > 3 || Ordinal(w[1]) == 0) return kShortHelp;
    const std::u16string listName = w.size() == 3 ? Widen(w[2]) : FirstListName(window);
    Control* list = window.FindControl(listName);
    if (list == nullptr || list->kind() != ControlKind::kList) {
      return w.size() == 3 ? "there is no list named \"" + w[2] + "\"." : std::string("the dialog has no list.");
    }
    if (!RowsHaveCheckBoxes(*list)) return "the rows of " + Narrow(list->GetName()) + " have no boxes to mark.";
    // The row number goes through ActOn, which marks the box in that row.
    return ActOn(window, *list, Narrow(list->GetName()), {w[1]});
  }

  // A line of numbers picks from the dialog's one list or combo box.
  if (std::all_of(w.begin(), w.end(), [](const std::string& word) { return Ordinal(word) > 0; })) {
    const std::vector<Control*> numbered = NumberedControls(window);
    if (numbered.empty()) return "this dialog has nothing to pick by number.";
    if (numbered.size() > 1) {
      std::string which;
      for (Control* c : numbered) which += (which.empty() ? "" : " or ") + Called(*c) + " " + w.front();
      return w.front() + " could be picked from " + std::to_string(numbered.size()) + " lists: type " + which + ".";
    }
    return ActOn(window, *numbered.front(), Called(*numbered.front()), w);
  }
  // A label with spaces in it, typed whole.
  if (w.size() > 1) {
    // Tried only when the whole line matches exactly one label, so "Save as" can reach a button
    // whose label holds a space.
    const std::vector<Control*> whole = FindByLabel(window, Widen(line));
    if (whole.size() == 1) return ActOn(window, *whole.front(), line, {});
  }
  Control* c = Resolve(window, verb, &error);
  if (c == nullptr) return error;
  if (c->kind() == ControlKind::kEdit) {
    // For a field named by the first word, the rest of the line is the text; with nothing after
    // it, TypeInto asks for the text on the next line.
    const bool given = w.size() > 1;
    return TypeInto(window, *c, verb, given ? line.substr(parsed.restAt[0]) : std::string(), given);
  }
  return ActOn(window, *c, verb, parsed.After(0));
}

std::string TerminalFrontend::ActOn(SkinWindow& window, Control& control, const std::string& shownAs,
                                    const std::vector<std::string>& rest) {
  switch (control.kind()) {
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
    case ControlKind::kOption:
      if (!rest.empty()) return "\"" + shownAs + "\" is pressed alone, with nothing after it.";
      return window.Click(&control) ? std::string() : "\"" + shownAs + "\" cannot be pressed now.";
    case ControlKind::kCombo:
    case ControlKind::kList: {
      std::vector<int> rows;
      if (std::string error = Numbers(control, shownAs, rest, &rows); !error.empty()) return error;
      if (RowsHaveCheckBoxes(control)) {
        // Each numbered row's box is clicked in order. A failure stops at that row, and the clicks
        // on earlier rows stay applied.
        for (int row : rows) {
          Control* box = RowCheckBox(*control.GetItemAt(static_cast<size_t>(row)));
          if (box == nullptr || !window.Click(box))
            return "row " + std::to_string(row + 1) + " of " + shownAs + " has no box to mark.";
        }
        return {};
      }
      // A list without boxes takes exactly one number.
      if (rows.size() > 1) return "pick one " + EntryWord(control) + " of " + shownAs + ".";
      return window.SelectItem(&control, rows.front()) ? std::string() : "\"" + shownAs + "\" cannot be changed now.";
    }
    case ControlKind::kEdit:
      // Only reached through toggle or whole-label lookup; text is never given here, so it is
      // always asked for.
      return TypeInto(window, control, shownAs, {}, false);
    default:
      return "\"" + shownAs + "\" only shows text.";
  }
}

std::string TerminalFrontend::TypeInto(SkinWindow& window, Control& edit, const std::string& shownAs,
                                       std::string text, bool textGiven) {
  if (edit.kind() != ControlKind::kEdit) return "\"" + shownAs + "\" does not take typed text.";
  if (!textGiven) {
    const std::string called = Called(edit);
    const std::string prompt = (called.empty() ? shownAs : called) + (edit.IsPassword() ? " (not shown): " : ": ");
    // End of input while asking returns no error and types nothing.
    if (!ReadLine(text, edit.IsPassword(), prompt)) return {};
    // The transcript shows asterisks for a PIN, never the text itself.
    Transcribe(edit.IsPassword() ? std::string("******") : text);
  }
  const bool typed = window.TypeText(&edit, Widen(text));
  // The typed text is overwritten as soon as the window has taken it, whether or not the window
  // accepted it.
  Wipe(text);
  return typed ? std::string() : "\"" + shownAs + "\" cannot be typed into now.";
}

void TerminalFrontend::Help(const SkinWindow& window) {
  out_ << kCommands << "controls of this dialog (label, kind, name):\n";
  if (window.root() == nullptr) return;
  window.root()->ForEach([&](Control& c) {
    if (!IsShown(c) || c.GetName().empty()) return;
    const ControlKind k = c.kind();
    // Labels, containers and list elements are left out, as are unnamed and hidden controls, since
    // none can be typed by name.
    if (k == ControlKind::kLabel || k == ControlKind::kContainer || k == ControlKind::kListElement) return;
    // The boxes of list rows are marked through their list's numbers.
    if (c.parent() != nullptr && c.IsCheckable()) {
      // Walks every ancestor, so a box nested anywhere inside a list is left out.
      for (const Control* up = c.parent(); up != nullptr; up = up->parent())
        if (up->kind() == ControlKind::kList) return;
    }
    const std::u16string label = VisibleLabel(c);
    std::string row = "  " + (label.empty() ? std::string("-") : Narrow(label));
    row += "  " + KindName(c) + "  " + Narrow(c.GetName());
    if (k == ControlKind::kCombo || k == ControlKind::kList) row += "  (" + Range(c) + ")";
    out_ << row << '\n';
  });
}

int TerminalFrontend::MessageBox(const SkinWindow* /*owner*/, std::u16string_view text,
                                 std::u16string_view caption, unsigned type) {
  out_ << "[" << Narrow(caption) << "] " << Narrow(text) << '\n';
  // Every box type other than OK/Cancel is answered OK at once without reading input.
  if (type != kMbOkCancel) {
    out_ << std::flush;
    return kIdOk;
  }
  std::string answer;
  if (!ReadLine(answer, false, "ok / cancel? ")) {
    out_ << (transcript_ ? "> (end of input: cancel)\n" : "\n") << std::flush;
    return kIdCancel;
  }
  Transcribe(answer);
  out_ << std::flush;
  // An empty answer counts as OK. Only the listed words, in any ASCII case, and the literal text
  // shown here are accepted; anything else cancels.
  const bool ok = answer.empty() || SameAscii(answer, "ok") || SameAscii(answer, "y") || SameAscii(answer, "yes") ||
                  answer == "确定";
  return ok ? kIdOk : kIdCancel;
}

void TerminalFrontend::ReportError(std::u16string_view text) {
  // Flushed at once so the error shows even if the next read blocks.
  out_ << "error: " << Narrow(text) << '\n' << std::flush;
}

}  // namespace dui
