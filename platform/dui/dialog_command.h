// The one-line dialog commands a person or a script types to act on a dialog:
//
//   NAME                 click the control NAME (a button, a check box)
//   click NAME           the same
//   select NAME N        choose entry or row N (from 1) of combo box or list NAME
//   type NAME TEXT       put TEXT into the edit field NAME; "type NAME" alone takes the text
//                        from the next line
//   toggle N [LIST]      click the check box of row N (from 1) of LIST (default: first list)
//   key enter|escape|N   press a key; "enter", "esc" and "escape" alone do the same
//   help                 list these commands
#pragma once

#include <string>

#include "platform/dui/dialog_action.h"

namespace dui {

// One line of the command list above, for showing on request or after a line that was not
// understood.
extern const char* const kDialogCommandHelp;

struct DialogCommand {
  enum class Kind { kAction, kHelp, kNeedsText, kNotUnderstood };
  Kind kind = Kind::kNotUnderstood;
  DialogAction action;  // kAction; for kNeedsText the control to type into
};

// Reads one command line (UTF-8) for |window|.
DialogCommand ParseDialogCommand(const SkinWindow& window, const std::string& line);

}  // namespace dui
