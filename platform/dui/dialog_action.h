// One user action on a dialog, as both frontends understand it: what a mouse click, a key
// press or typing would do. The scripted frontend plays a list of these; the terminal frontend
// turns each line the user types into one.
#pragma once

#include <string>

namespace dui {

class SkinWindow;

struct DialogAction {
  enum class Kind { kSelectItem, kTypeText, kToggleRow, kClick, kPressKey };
  Kind kind = Kind::kClick;
  std::u16string control;  // the control acted on (the list, for kToggleRow)
  int index = 0;           // entry or row index, from 0
  std::u16string text;     // typed text (may be a PIN: never print it)
  int key = 0;             // virtual key for kPressKey

  // Selects entry |index| of a combo box or row |index| of a list.
  static DialogAction SelectItem(std::u16string control, int index);
  static DialogAction TypeText(std::u16string control, std::u16string text);
  // Clicks the first check box in row |row| of list |list|.
  static DialogAction ToggleRow(std::u16string list, int row);
  static DialogAction Click(std::u16string control);
  static DialogAction PressKey(int virtualKey);
};

// Applies |action| to |window|. Returns an empty text on success, else a sentence saying why
// the action could not be applied (it never contains typed text).
std::string ApplyAction(SkinWindow& window, const DialogAction& action);

}  // namespace dui
