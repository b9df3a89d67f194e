/*
 * Builds DialogAction values through named constructors that fill only the fields their kind uses,
 * and applies them to a SkinWindow. ApplyAction finds the control by name and hands the work to
 * the window's SelectItem, TypeText or Click. It turns a refusal into a sentence naming the
 * control. A key press goes straight to KeyDown without a lookup. Typed text never enters a
 * message.
 */
#include "platform/dui/dialog_action.h"

#include "platform/dui/control_labels.h"
#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"

namespace dui {
namespace {

// If UTF-8 conversion fails, the message shows "?" in place of the name.
std::string Narrow(const std::u16string& text) {
  auto utf8 = platform::Utf16ToUtf8(text);
  return utf8 ? *utf8 : std::string("?");
}

}  // namespace

DialogAction DialogAction::SelectItem(std::u16string control, int index) {
  DialogAction a;
  a.kind = Kind::kSelectItem;
  a.control = std::move(control);
  a.index = index;
  return a;
}

DialogAction DialogAction::TypeText(std::u16string control, std::u16string text) {
  DialogAction a;
  a.kind = Kind::kTypeText;
  a.control = std::move(control);
  a.text = std::move(text);
  return a;
}

DialogAction DialogAction::ToggleRow(std::u16string list, int row) {
  DialogAction a;
  a.kind = Kind::kToggleRow;
  a.control = std::move(list);
  a.index = row;
  return a;
}

DialogAction DialogAction::Click(std::u16string control) {
  DialogAction a;
  a.kind = Kind::kClick;
  a.control = std::move(control);
  return a;
}

DialogAction DialogAction::PressKey(int virtualKey) {
  DialogAction a;
  a.kind = Kind::kPressKey;
  a.key = virtualKey;
  return a;
}

std::string ApplyAction(SkinWindow& window, const DialogAction& action) {
  // Handled before the lookup because a key press carries no control name.
  if (action.kind == DialogAction::Kind::kPressKey) {
    window.KeyDown(action.key);
    return {};
  }
  Control* control = window.FindControl(action.control);
  if (control == nullptr) return "the dialog has no control named " + Narrow(action.control) + ".";
  const std::string name = Narrow(action.control);
  switch (action.kind) {
    case DialogAction::Kind::kSelectItem:
      if (!window.SelectItem(control, action.index)) {
        return name + " has no entry " + std::to_string(action.index) + " to select.";
      }
      return {};
    case DialogAction::Kind::kTypeText:
      if (!window.TypeText(control, action.text)) return name + " does not take typed text.";
      return {};
    case DialogAction::Kind::kToggleRow: {
      // Only lists have rows; a combo or a negative index gives null and is reported as a missing
      // row.
      Control* row = control->kind() == ControlKind::kList && action.index >= 0
                         ? control->GetItemAt(static_cast<size_t>(action.index))
                         : nullptr;
      if (row == nullptr) return name + " has no row " + std::to_string(action.index) + ".";
      Control* box = RowCheckBox(*row);
      // The row's check box is clicked through the window instead of being set with Selected. A
      // refused click is reported the same way as a missing box.
      if (box == nullptr || !window.Click(box)) {
        return "row " + std::to_string(action.index) + " of " + name + " has no check box.";
      }
      return {};
    }
    case DialogAction::Kind::kClick:
      if (!window.Click(control)) return name + " cannot be clicked.";
      return {};
    // Already handled above; the case is kept so the switch names every kind.
    case DialogAction::Kind::kPressKey:
      break;
  }
  return {};
}

}  // namespace dui
