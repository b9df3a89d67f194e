/*
 * Implements the terminal frontend on top of a LineReader. nextAnswer takes the next answer either
 * from the remainder of the last line, kept in rest_, or from a newly read line, and splits it by
 * InputKind. readInput loops over nextAnswer so that "?" can print the help from optionsText and
 * ask again. messageBox writes to the message stream and, for OK/Cancel, reads one Word answer
 * through readInput, so a word left over on a line can answer it.
 */
#include "host/runtime/terminal_frontend.h"

#include <istream>
#include <ostream>

#include "host/runtime/host_language.h"
#include "platform/os/codepage.h"

namespace {

constexpr char kEscape = '\x1b';

// Splits the first answer of `kind` off `text`: a line takes everything (trailing blanks
// dropped); a command name or a value ends at the first blank. The rest, if any, goes to *rest.
std::string takeAnswer(const std::string& text, InputKind kind, std::optional<std::string>* rest) {
  // Cleared first so that an answer with no blank, or a Line answer, leaves nothing pending.
  rest->reset();
  if (kind == InputKind::Line) {
    // Only trailing spaces and carriage returns are dropped; leading blanks stay.
    std::string answer = text;
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.pop_back();
    return answer;
  }
  const std::size_t blank = text.find(' ');
  // No blank means the whole text is the answer and *rest stays empty.
  if (blank == std::string::npos) return text;
  *rest = text.substr(blank + 1);
  return text.substr(0, blank);
}

}  // namespace

// Interactive exactly when the reader shows what is typed.
TerminalFrontend::TerminalFrontend(platform::LineReader& reader, std::ostream& commandLine, std::ostream& messages)
    : reader_(reader), out_(commandLine), messages_(messages), interactive_(reader.ShowsInput()) {}

// ownedReader_ is declared before reader_, so it is built first and reader_ can bind to it; the
// stream reader also gets the command-line stream.
TerminalFrontend::TerminalFrontend(std::istream& in, std::ostream& commandLine, std::ostream& messages, bool interactive)
    : ownedReader_(platform::MakeStreamLineReader(in, commandLine)),
      reader_(*ownedReader_),
      out_(commandLine),
      messages_(messages),
      interactive_(interactive) {}

std::optional<std::string> TerminalFrontend::nextAnswer(std::u16string_view prompt, InputKind kind) {
  const std::string shownPrompt = platform::Utf16ToUtf8Lossy(prompt);
  // A pending remainder answers before any new line is read, and takeAnswer splits it again by the
  // current kind, so a Line prompt takes all of it.
  if (rest_) {
    const std::string line = std::move(*rest_);
    const std::string answer = takeAnswer(line, kind, &rest_);
    // Shown as if typed at its prompt; a word read without a prompt (LIST VERBOSE) was seen.
    if (!prompt.empty()) out_ << shownPrompt << answer << "\n" << std::flush;
    return answer;
  }
  // Command names are gathered only for Command prompts, for completion; an empty list is passed
  // as nullptr.
  std::vector<std::string> names;
  if (kind == InputKind::Command && commandNames_)
    for (const std::u16string& name : commandNames_()) names.push_back(platform::Utf16ToUtf8Lossy(name));
  // A script's prompt is written even when the prompt function gave none, so each answer
  // echoed stands on a line of its own.
  out_.flush();
  const std::optional<std::string> line =
      reader_.ReadLine(interactive_ || !prompt.empty() ? shownPrompt : std::string(), names.empty() ? nullptr : &names);
  // A script echoes the line it read, or an empty line at the end of the input, so the transcript
  // reads like typed input.
  if (!interactive_) out_ << (line ? *line : std::string()) << "\n" << std::flush;
  if (!line) {
    // Remembered so that inputExhausted reports the end of the input from now on.
    ended_ = true;
    return std::nullopt;
  }
  if (line->find(kEscape) != std::string::npos) return std::nullopt;  // Escape drops the whole line
  return takeAnswer(*line, kind, &rest_);
}

std::optional<std::u16string> TerminalFrontend::readInput(std::u16string_view prompt, InputKind kind) {
  for (;;) {
    const std::optional<std::string> answer = nextAnswer(prompt, kind);
    if (!answer) return std::nullopt;
    // "?" as a Command or Word answer prints the help and loops back to the same prompt; the next
    // answer may still come from the rest of this line.
    if (*answer == "?" && kind != InputKind::Line) {
      print(optionsText(prompt, kind));
      continue;
    }
    return platform::Utf8ToUtf16Lossy(*answer);
  }
}

// Command names are laid out on lines starting with a blank and wrapped before a name that would
// push the line past 78 characters, then the last partial line is added.
std::u16string TerminalFrontend::optionsText(std::u16string_view prompt, InputKind kind) const {
  std::u16string text;
  if (kind == InputKind::Command) {
    text = std::u16string(hostText(u"Commands (HELP describes them):\n", u"命令（HELP 说明各命令）：\n"));
    std::u16string line = u" ";
    for (const std::u16string& name : commandNames_ ? commandNames_() : std::vector<std::u16string>()) {
      if (line.size() + name.size() > 78) {
        text += line + u"\n";
        line = u" ";
      }
      line += u" " + name;
    }
    return text + line + u"\n";
  }
  // Options come from the last '[' and the first ']' after it: "[0/1/2]" gives "Options: 0 1 2".
  const std::size_t open = prompt.rfind(u'[');
  const std::size_t close = open == std::u16string_view::npos ? open : prompt.find(u']', open);
  if (close != std::u16string_view::npos) {
    text = std::u16string(hostText(u"Options:", u"选项："));
    std::u16string_view options = prompt.substr(open + 1, close - open - 1);
    // Splits on '/'; when no slash is left, substr(0, npos) takes the remainder and the loop ends.
    while (!options.empty()) {
      const std::size_t slash = options.find(u'/');
      text += u" " + std::u16string(options.substr(0, slash));
      options = slash == std::u16string_view::npos ? std::u16string_view() : options.substr(slash + 1);
    }
    text += u"\n";
  } else {
    text = std::u16string(hostText(u"Type a value (a point as X,Y or X,Y,Z).\n", u"请输入值（点写作 X,Y 或 X,Y,Z）。\n"));
  }
  // The default is taken from the last '<...>': "<1>" gives "Enter takes 1;".
  const std::size_t lt = prompt.rfind(u'<');
  const std::size_t gt = lt == std::u16string_view::npos ? lt : prompt.find(u'>', lt);
  if (gt != std::u16string_view::npos)
    text += std::u16string(hostText(u"Enter takes ", u"回车取 ")) + std::u16string(prompt.substr(lt + 1, gt - lt - 1)) +
            std::u16string(hostText(u"; ", u"；"));
  else
    text += std::u16string(hostText(u"Enter gives no value; ", u"回车表示不输入；"));
  text += hostText(u"Escape, then Enter, cancels.\n", u"先按 Esc 再回车取消。\n");
  return text;
}

void TerminalFrontend::print(std::u16string_view text) {
  out_ << platform::Utf16ToUtf8Lossy(text);
  out_.flush();
}

void TerminalFrontend::alert(std::u16string_view text) {
  messages_ << platform::Utf16ToUtf8Lossy(text) << "\n";
  messages_.flush();
}

int TerminalFrontend::messageBox(std::u16string_view text, std::u16string_view caption, unsigned type) {
  messages_ << "[" << platform::Utf16ToUtf8Lossy(caption) << "] " << platform::Utf16ToUtf8Lossy(text) << "\n";
  messages_.flush();
  // Only the low four bits select OK/Cancel; any other box is answered OK without reading input.
  if ((type & 0xF) != HOST_MB_OKCANCEL) return HOST_IDOK;
  std::optional<std::u16string> answer = readInput(hostText(u"OK/Cancel? ", u"确定/取消? "), InputKind::Word);
  if (!answer) return HOST_IDCANCEL;
  std::u16string lower;
  // Only ASCII capitals are lowered, so "YES" matches while "确定" is compared unchanged.
  for (char16_t c : *answer) lower.push_back((c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c);
  const bool ok = lower == u"ok" || lower == u"o" || lower == u"y" || lower == u"yes" || lower == u"确定";
  return ok ? HOST_IDOK : HOST_IDCANCEL;
}
