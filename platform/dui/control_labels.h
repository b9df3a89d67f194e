// How a person at a terminal names the controls of a dialog: by the text they see. A button or
// a check box is named by its own text ("确定"); an edit field, a combo box or a list by the
// caption just before it in its layout: an unnamed label ("密码:" names the field after it,
// without the colon).
// Only controls that are shown count.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dui {

class Control;
class SkinWindow;

// The control and every layout around it are visible.
bool IsShown(const Control& control);

// The label a person sees for |control| without its trailing colon; empty when it has none.
std::u16string VisibleLabel(const Control& control);

// |label| trimmed of spaces and of a trailing colon (ASCII or full width).
std::u16string PlainLabel(std::u16string_view label);

// The shown controls a person can act on (buttons, check boxes, options, edit fields, combo
// boxes, lists) whose visible label is |typed| (ASCII letters in either case), in tree order.
std::vector<Control*> FindByLabel(const SkinWindow& window, std::u16string_view typed);

// The shown combo boxes and lists that hold at least one entry, in tree order: what a number
// typed alone may pick from.
std::vector<Control*> NumberedControls(const SkinWindow& window);

// The shown edit fields with masked text, in tree order.
std::vector<Control*> PasswordFields(const SkinWindow& window);

// Whether the rows of a list carry check boxes (a number then marks or unmarks a row instead
// of selecting it).
bool RowsHaveCheckBoxes(const Control& list);

// The first check box inside |row|, or nullptr.
Control* RowCheckBox(Control& row);

}  // namespace dui
