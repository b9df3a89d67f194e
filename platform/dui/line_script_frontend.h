// A frontend for dialogs answered by a script on a stream (sealcad's shell reading standard
// input that is not a terminal): the same one-line commands a person types at the terminal
// frontend (dialog_command.h), one per line.
//
// Each modal window takes lines until it closes; the next line belongs to whoever reads after
// it (the host's command line). The window's text picture is written when it opens and again
// for an empty line, and every line taken is echoed after "> ", so the output reads as a
// transcript; text typed into a PIN field is echoed as stars. An OK/Cancel message box takes
// one line ("ok", "y", "yes", "确定" or an empty line mean OK; anything else cancels). At the
// end of the input the window gets Escape and, when it stays open, is closed with -1; a
// message box is cancelled. The streams must outlive the frontend.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "platform/dui/frontend.h"

namespace dui {

class LineScriptFrontend : public Frontend {
 public:
  LineScriptFrontend(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  int RunModal(SkinWindow& window) override;
  int MessageBox(const SkinWindow* owner, std::u16string_view text, std::u16string_view caption,
                 unsigned type) override;
  void ReportError(std::u16string_view text) override;

 private:
  bool ReadLine(std::string& line);
  void Run(SkinWindow& window, const std::string& line);

  std::istream& in_;
  std::ostream& out_;
};

}  // namespace dui
