// A frontend reading typed lines: a person at a terminal (interactive) or a script on
// standard input.
//
// Lines come from a platform::LineReader: line editing, history and Tab completion of command
// names on a terminal, plain reading of a stream otherwise. Input follows the CAD command-line
// conventions (see InputKind): a command name or a value ends at a blank, so the rest of a
// line answers the prompts that follow. Interactive: the prompt is shown and the reader shows
// what is typed. Script: prompts and the answers read are echoed on the command line, so the
// transcript reads like a session. A line holding Escape cancels the prompt (and drops the
// rest of the line); the end of the input cancels every further prompt.
// "?" at a command or value prompt lists what may be typed there (the command names, or the
// options in the prompt's brackets) and asks again.
// Message boxes with OK and Cancel read one answer ("ok", "o", "y", "yes" or "确定" mean OK;
// anything else cancels). Alerts and message boxes go to the message stream.
// Streams and reader are not owned and must outlive the frontend.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/runtime/frontend.h"
#include "platform/os/line_editor.h"

class TerminalFrontend : public HostFrontend {
 public:
  // Lines from `reader`; interactive when the reader shows what is typed.
  TerminalFrontend(platform::LineReader& reader, std::ostream& commandLine, std::ostream& messages);
  // Lines from the stream `in`.
  TerminalFrontend(std::istream& in, std::ostream& commandLine, std::ostream& messages, bool interactive);

  // The command names Tab completes and "?" lists at a command prompt.
  void setCommandNames(std::function<std::vector<std::u16string>()> names) { commandNames_ = std::move(names); }

  std::optional<std::u16string> readInput(std::u16string_view prompt, InputKind kind) override;
  bool inputExhausted() const override { return ended_; }
  bool answerWaiting() const override { return rest_.has_value(); }
  void print(std::u16string_view text) override;
  void alert(std::u16string_view text) override;
  int messageBox(std::u16string_view text, std::u16string_view caption, unsigned type) override;

 private:
  // The next answer of `kind`: from the rest of the last line, else from a new line read
  // after `prompt`. std::nullopt at the end of the input or for Escape.
  std::optional<std::string> nextAnswer(std::u16string_view prompt, InputKind kind);
  // What "?" shows at `prompt`.
  std::u16string optionsText(std::u16string_view prompt, InputKind kind) const;

  std::unique_ptr<platform::LineReader> ownedReader_;
  platform::LineReader& reader_;
  std::ostream& out_;
  std::ostream& messages_;
  bool interactive_;
  bool ended_ = false;
  std::optional<std::string> rest_;  // what is left of the last line read
  std::function<std::vector<std::u16string>()> commandNames_;
};
