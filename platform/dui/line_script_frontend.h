// A frontend for dialogs answered by a script on a stream (sealcad's shell reading standard
// input that is not a terminal): the same one-line commands a person types at the terminal
// frontend (terminal_frontend.h), one per line, read by the same code.
//
// Each modal window takes lines until it closes; the next line belongs to whoever reads after
// it (the host's command line). The window's text picture is written when it opens and again
// for an empty line, and every line taken is echoed after "> ", so the output reads as a
// transcript; text typed into a PIN field is echoed as stars. An OK/Cancel message box takes
// one line ("ok", "y", "yes", "确定" or an empty line mean OK; anything else cancels). At the
// end of the input the window gets Escape and, when it stays open, is closed with -1; a
// message box is cancelled. The streams must outlive the frontend.
#pragma once

#include "platform/dui/terminal_frontend.h"

namespace dui {

class LineScriptFrontend : public TerminalFrontend {
 public:
  LineScriptFrontend(std::istream& in, std::ostream& out) : TerminalFrontend(in, out, true) {}
};

}  // namespace dui
