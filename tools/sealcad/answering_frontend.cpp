#include "tools/sealcad/answering_frontend.h"

#include <iostream>
#include <string>

#include "platform/os/codepage.h"

AnsweringFrontend::AnsweringFrontend(bool interactive) : ScriptedFrontend(&std::cerr, &std::cerr), interactive_(interactive) {}

std::optional<std::u16string> AnsweringFrontend::readInput(std::u16string_view prompt, InputKind kind) {
  if (!ScriptedFrontend::inputExhausted() || !interactive_) return ScriptedFrontend::readInput(prompt, kind);
  std::cerr << platform::Utf16ToUtf8Lossy(prompt) << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return platform::Utf8ToUtf16Lossy(line);
}
