#include "host/runtime/terminal_frontend.h"

#include <istream>
#include <ostream>

#include "platform/os/codepage.h"

namespace {

constexpr char kEscape = '\x1b';

std::string trimCarriageReturn(std::string text) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> TerminalFrontend::readRaw(InputKind kind) {
  std::string text;
  int c = in_.get();
  if (c == std::char_traits<char>::eof()) return std::nullopt;
  while (c != std::char_traits<char>::eof() && c != '\n') {
    // A blank ends a command name or a value; in a line it is part of the text.
    if (c == ' ' && kind != InputKind::Line) break;
    text.push_back(static_cast<char>(c));
    c = in_.get();
  }
  return trimCarriageReturn(std::move(text));
}

bool TerminalFrontend::inputExhausted() const {
  return !in_.good() || in_.peek() == std::char_traits<char>::eof();
}

std::optional<std::u16string> TerminalFrontend::readInput(std::u16string_view prompt, InputKind kind) {
  if (interactive_ || !prompt.empty()) {
    out_ << platform::Utf16ToUtf8Lossy(prompt);
    out_.flush();
  }
  std::optional<std::string> raw = readRaw(kind);
  if (!interactive_) {
    out_ << (raw ? *raw : std::string()) << "\n";
    out_.flush();
  }
  if (!raw) return std::nullopt;
  if (raw->find(kEscape) != std::string::npos) {
    // Escape abandons whatever else was typed on that line.
    if (kind != InputKind::Line) {
      std::string rest;
      std::getline(in_, rest);
    }
    return std::nullopt;
  }
  return platform::Utf8ToUtf16Lossy(*raw);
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
  if ((type & 0xF) != HOST_MB_OKCANCEL) return HOST_IDOK;
  std::optional<std::u16string> answer = readInput(u"OK/Cancel? ", InputKind::Word);
  if (!answer) return HOST_IDCANCEL;
  std::u16string lower;
  for (char16_t c : *answer) lower.push_back((c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c);
  const bool ok = lower == u"ok" || lower == u"o" || lower == u"y" || lower == u"yes" || lower == u"确定";
  return ok ? HOST_IDOK : HOST_IDCANCEL;
}
