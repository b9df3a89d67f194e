// The interactive terminal frontend: prints the dialog as text (text_render.h) and reads one
// command per line, turning it into the same action a mouse or key would give:
//
//   NAME                 click the control NAME (a button, a check box)
//   click NAME           the same
//   select NAME N        choose entry or row N (from 1) of combo box or list NAME
//   type NAME TEXT       put TEXT into the edit field NAME; "type NAME" alone asks for the
//                        text on the next line, without echo on a terminal (for PINs)
//   toggle N [LIST]      click the check box of row N (from 1) of LIST (default: first list)
//   key enter|escape|N   press a key
//   help                 list these commands
//
// An empty line prints the dialog again. The end of input presses Escape. The streams must
// outlive the frontend; |in| is read only inside RunModal and MessageBox.
#pragma once

#include <istream>
#include <ostream>

#include "platform/dui/frontend.h"

namespace dui {

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  int RunModal(SkinWindow& window) override;
  int MessageBox(const SkinWindow* owner, std::u16string_view text, std::u16string_view caption,
                 unsigned type) override;
  void ReportError(std::u16string_view text) override;

 private:
  bool ReadLine(std::string& line, bool hidden);
  // Runs one command line; returns false when the line was not understood.
  bool Execute(SkinWindow& window, const std::string& line);

  std::istream& in_;
  std::ostream& out_;
};

}  // namespace dui
