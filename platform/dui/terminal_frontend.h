// The interactive terminal frontend: prints the dialog as text (text_render.h) with a short
// line of the keys under it, and reads one command per line, turning it into the same action
// a mouse or key would give. A person names controls by what they see:
//
//   LABEL                press the button or box with that text ("确定"), or type into the
//                        field with that caption ("密码"; the text is read on the next line)
//   LABEL N [N...]       pick entry N (from 1) of the combo box or list with that caption; in
//                        a list whose rows carry check boxes, mark or unmark rows N...
//   N [N...]             the same, when the dialog has one combo box or list to pick from
//   pin                  type into the dialog's only PIN field (read without echo)
//   enter | esc          press Enter or Escape; a line holding only the ESC key is Escape
//
// A label shared by several controls is reported, never guessed. Programs and scripts may use
// control names in the same places as labels, and the forms:
//
//   click NAME           click the control NAME (a button, a check box)
//   select NAME N        choose entry or row N (from 1) of combo box or list NAME
//   type NAME TEXT       put TEXT into the edit field NAME; "type NAME" alone asks for the
//                        text on the next line, without echo on a terminal (for PINs)
//   toggle N [LIST]      click the check box of row N (from 1) of LIST (default: first list)
//   key enter|escape|N   press a key
//   help                 list these commands and the dialog's controls
//
// A line that cannot be carried out gets one line saying why, and the dialog stays. An empty
// line prints the dialog again. The end of input presses Escape. The streams must outlive the
// frontend; |in| is read only inside RunModal and MessageBox.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dui/frontend.h"

namespace dui {

class Control;

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend(std::istream& in, std::ostream& out) : TerminalFrontend(in, out, false) {}

  int RunModal(SkinWindow& window) override;
  int MessageBox(const SkinWindow* owner, std::u16string_view text, std::u16string_view caption,
                 unsigned type) override;
  void ReportError(std::u16string_view text) override;

 protected:
  // With |transcript| the lines come from a script rather than a person (line_script_frontend.h):
  // no prompts or key lines are printed, and every line taken is echoed instead.
  TerminalFrontend(std::istream& in, std::ostream& out, bool transcript)
      : in_(in), out_(out), transcript_(transcript) {}

 private:
  // Prints |prompt| and reads one line; |hidden| reads it without echo on a terminal.
  bool ReadLine(std::string& line, bool hidden, const std::string& prompt);
  // Runs one command line. Returns an empty text when it was carried out, else one line
  // saying why not.
  std::string Execute(SkinWindow& window, const std::string& line);
  // Acts on |control| with the words after its name or label.
  std::string ActOn(SkinWindow& window, Control& control, const std::string& shownAs,
                    const std::vector<std::string>& rest);
  std::string TypeInto(SkinWindow& window, Control& edit, const std::string& shownAs, std::string text,
                       bool textGiven);
  void Help(const SkinWindow& window);
  // The dialog as text, with the keys line when a person reads it.
  void Render(const SkinWindow& window);
  // In a transcript, |shown| after "> " as the line taken.
  void Transcribe(const std::string& shown);
  // |line| as a transcript shows it: text typed into a PIN field as stars.
  std::string Echoed(const SkinWindow& window, const std::string& line) const;

  std::istream& in_;
  std::ostream& out_;
  bool transcript_;
};

// The short line of keys printed under a dialog: how to pick from its lists, type into its
// fields and press its buttons.
std::string KeysLine(const SkinWindow& window);

}  // namespace dui
