// A frontend reading from an input stream: a person at a terminal (interactive) or a script
// on standard input.
//
// Input follows the CAD command-line conventions (see InputKind). Interactive: prompts are
// printed before reading; Escape cancels a prompt, and an empty line is Enter, which the
// prompt functions treat as "no value" (a point prompt then ends without a point). Script: prompts and
// the answers read are echoed on the command line, so the transcript reads like a session;
// a line holding Escape cancels, and the end of the input cancels every further prompt.
// Message boxes with OK and Cancel read one answer ("ok", "o", "y", "yes" or "确定" mean OK;
// anything else cancels). Alerts and message boxes go to the message stream.
// The streams are not owned and must outlive the frontend.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "host/runtime/frontend.h"

class TerminalFrontend : public HostFrontend {
 public:
  TerminalFrontend(std::istream& in, std::ostream& commandLine, std::ostream& messages, bool interactive)
      : in_(in), out_(commandLine), messages_(messages), interactive_(interactive) {}

  std::optional<std::u16string> readInput(std::u16string_view prompt, InputKind kind) override;
  bool inputExhausted() const override;
  void print(std::u16string_view text) override;
  void alert(std::u16string_view text) override;
  int messageBox(std::u16string_view text, std::u16string_view caption, unsigned type) override;

 private:
  // Reads up to the end of an answer of `kind`; std::nullopt at the end of the input.
  std::optional<std::string> readRaw(InputKind kind);

  std::istream& in_;
  std::ostream& out_;
  std::ostream& messages_;
  bool interactive_;
};
