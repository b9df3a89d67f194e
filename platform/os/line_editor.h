// Where a command line's typed lines come from: a person at a terminal, with line editing,
// history and completion (libedit), or plain reading of a stream (a script on standard input,
// a pipe, a test).
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class LineReader {
 public:
  virtual ~LineReader() = default;
  // Shows `prompt` and reads one line (UTF-8, without its line break); std::nullopt at the end
  // of the input. `completions`, when given, are the words Tab completes the first word of the
  // line to (compared without ASCII case).
  virtual std::optional<std::string> ReadLine(std::string_view prompt, const std::vector<std::string>* completions) = 0;
  // True when the reader shows what is typed itself (a terminal echoes it).
  virtual bool ShowsInput() const = 0;
};

// Lines of `in`; the prompt is written to `out`. Neither stream is owned.
std::unique_ptr<LineReader> MakeStreamLineReader(std::istream& in, std::ostream& out);

// Line editing on the terminal of standard input and output: cursor keys, Home/End, deletion,
// a history of the lines entered (Up and Down), Tab completion of the first word, Escape then
// Enter giving a line that holds only Escape (the caller's cancel). Makes the C library's
// character type follow the environment's locale (UTF-8 when that names none), so typed
// Chinese text is edited by characters. nullptr when the terminal cannot be set up.
std::unique_ptr<LineReader> MakeTerminalLineEditor(const char* programName);

// The candidates among `words` that start with `prefix` (ASCII case ignored), in order, and
// in *common the longest start they share (in the candidates' own case, from the first).
std::vector<std::string> CompletionsOf(std::string_view prefix, const std::vector<std::string>& words,
                                       std::string* common);

}  // namespace platform
