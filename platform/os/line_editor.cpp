/*
 * Provides two LineReaders behind factory functions: StreamLineReader reads a std::istream with
 * getline, and TerminalLineEditor wraps a libedit EditLine and History. TerminalLineEditor keeps
 * the prompt and the completion list in members while el_gets runs, and libedit's static callbacks
 * find the object again through EL_CLIENTDATA. CompletionsOf, which the Tab handler uses, is also
 * exported for callers.
 */
#include "platform/os/line_editor.h"

#include <histedit.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

namespace platform {
namespace {

// Only ASCII A to Z are changed; every other byte, UTF-8 bytes included, passes through as it is.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  return true;
}

class StreamLineReader : public LineReader {
 public:
  StreamLineReader(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  std::optional<std::string> ReadLine(std::string_view prompt, const std::vector<std::string>*) override {
    if (!prompt.empty()) out_ << prompt << std::flush;
    std::string line;
    // getline fails only at the end of input; a last line without a break is still returned.
    if (!std::getline(in_, line)) return std::nullopt;
    // Strips the CR that a CRLF line break leaves behind.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  bool ShowsInput() const override { return false; }

 private:
  std::istream& in_;
  std::ostream& out_;
};

class TerminalLineEditor : public LineReader {
 public:
  // When either libedit object could not be made, no setting is applied and ready_ stays false;
  // the destructor still frees whichever one was made.
  explicit TerminalLineEditor(const char* programName) {
    history_ = history_init();
    editor_ = el_init(programName, stdin, stdout, stderr);
    if (history_ == nullptr || editor_ == nullptr) return;
    HistEvent event;
    // Up to 500 lines are kept, and H_SETUNIQUE keeps out a line equal to the one entered just
    // before it.
    history(history_, &event, H_SETSIZE, 500);
    history(history_, &event, H_SETUNIQUE, 1);
    el_set(editor_, EL_EDITOR, "emacs");
    // Makes libedit install its own signal handlers while it reads input.
    el_set(editor_, EL_SIGNAL, 1);
    // Stores this object so that the static callbacks can reach it through Self.
    el_set(editor_, EL_CLIENTDATA, this);
    el_set(editor_, EL_PROMPT, &TerminalLineEditor::Prompt);
    el_set(editor_, EL_HIST, history, history_);
    // Functions are added through the wide interface: the library keeps these static names as
    // they are, while the narrow one copies them and never frees the copies.
    el_wset(editor_, EL_ADDFN, L"host-complete", L"Complete a command name", &TerminalLineEditor::Complete);
    // Tab runs Complete.
    el_set(editor_, EL_BIND, "^I", "host-complete", nullptr);
    el_wset(editor_, EL_ADDFN, L"host-cancel", L"Cancel the prompt", &TerminalLineEditor::Cancel);
    // Escape followed by Enter, sent as either CR or LF, runs Cancel.
    el_set(editor_, EL_BIND, "^[^M", "host-cancel", nullptr);
    el_set(editor_, EL_BIND, "^[^J", "host-cancel", nullptr);
    // Set only once every step has been reached; MakeTerminalLineEditor refuses the editor
    // otherwise.
    ready_ = true;
  }
  ~TerminalLineEditor() override {
    if (editor_ != nullptr) el_end(editor_);
    if (history_ != nullptr) history_end(history_);
  }
  TerminalLineEditor(const TerminalLineEditor&) = delete;
  TerminalLineEditor& operator=(const TerminalLineEditor&) = delete;

  bool ready() const { return ready_; }

  std::optional<std::string> ReadLine(std::string_view prompt, const std::vector<std::string>* completions) override {
    prompt_.assign(prompt);
    completions_ = completions;
    int count = 0;
    // el_gets returns the line with its break and puts its length in count; the buffer belongs to
    // libedit, so it is copied into line.
    const char* read = el_gets(editor_, &count);
    // The list is only meant to be valid during this call, so the pointer is dropped again.
    completions_ = nullptr;
    if (read == nullptr || count <= 0) return std::nullopt;
    std::string line(read, static_cast<std::size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Empty lines and cancelled lines, which hold an Escape, are kept out of the history.
    if (!line.empty() && line.find('\x1b') == std::string::npos) {
      HistEvent event;
      history(history_, &event, H_ENTER, line.c_str());
    }
    return line;
  }
  bool ShowsInput() const override { return true; }

 private:
  static TerminalLineEditor* Self(EditLine* editor) {
    void* data = nullptr;
    el_get(editor, EL_CLIENTDATA, &data);
    return static_cast<TerminalLineEditor*>(data);
  }
  // libedit reads the prompt through this callback whenever it redraws, so prompt_ must not change
  // while el_gets runs.
  static char* Prompt(EditLine* editor) { return Self(editor)->prompt_.data(); }

  static unsigned char Cancel(EditLine* editor, int) {
    // Puts an Escape into the line and ends it, so ReadLine returns a line holding Escape, which
    // the caller takes as a cancel.
    el_insertstr(editor, "\x1b");
    return CC_NEWLINE;
  }

  static unsigned char Complete(EditLine* editor, int) {
    TerminalLineEditor* self = Self(editor);
    const LineInfo* line = el_line(editor);
    const std::string_view before(line->buffer, static_cast<std::size_t>(line->cursor - line->buffer));
    // Only the first word is completed: with no list given, or with a space before the cursor, Tab
    // just signals an error.
    if (self->completions_ == nullptr || before.find(' ') != std::string_view::npos) return CC_ERROR;
    std::string common;
    const std::vector<std::string> found = CompletionsOf(before, *self->completions_, &common);
    if (found.empty()) return CC_ERROR;
    // For example, "GLOBAL_S" with the candidates GLOBAL_SIGNATURE and GLOBAL_SIGNCHECK shares
    // "GLOBAL_SIGN", so "IGN" is inserted; with a single candidate a space follows the inserted
    // text.
    if (common.size() > before.size()) {
      std::string rest = common.substr(before.size());
      if (found.size() == 1) rest += ' ';
      el_insertstr(editor, rest.c_str());
      return CC_REFRESH;
    }
    // The only candidate is already fully typed, so just the space is added.
    if (found.size() == 1) {
      el_insertstr(editor, " ");
      return CC_REFRESH;
    }
    // Several candidates and nothing shared left to add: list them under the line, then redraw the
    // prompt and line.
    std::string list = "\n";
    for (const std::string& word : found) list += word + "  ";
    list += "\n";
    std::fputs(list.c_str(), stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
  }

  EditLine* editor_ = nullptr;
  History* history_ = nullptr;
  std::string prompt_;
  const std::vector<std::string>* completions_ = nullptr;
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<LineReader> MakeStreamLineReader(std::istream& in, std::ostream& out) {
  return std::make_unique<StreamLineReader>(in, out);
}

std::unique_ptr<LineReader> MakeTerminalLineEditor(const char* programName) {
  // setlocale with "" adopts the environment's locale; when that fails or gives C or POSIX,
  // C.UTF-8 is used so that multibyte characters are edited whole.
  const char* locale = std::setlocale(LC_CTYPE, "");
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  auto editor = std::make_unique<TerminalLineEditor>(programName);
  // Returns nullptr rather than an editor that was only partly set up.
  if (!editor->ready()) return nullptr;
  return editor;
}

std::vector<std::string> CompletionsOf(std::string_view prefix, const std::vector<std::string>& words,
                                       std::string* common) {
  std::vector<std::string> found;
  for (const std::string& word : words)
    if (StartsWithIgnoringCase(word, prefix)) found.push_back(word);
  // common is cleared even when no word matches.
  common->clear();
  if (found.empty()) return found;
  *common = found.front();
  for (const std::string& word : found) {
    std::size_t n = 0;
    while (n < common->size() && n < word.size() && LowerAscii((*common)[n]) == LowerAscii(word[n])) ++n;
    common->resize(n);
  }
  // Keep what was typed as typed when the candidates differ in case only there.
  if (common->size() >= prefix.size()) common->replace(0, prefix.size(), prefix);
  return found;
}

}  // namespace platform
