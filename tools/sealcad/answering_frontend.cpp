/*
 * Answers host prompts and questions for sign and revoke. readInput and messageBox each use what
 * was given in advance first, and fall back to a line read from standard input only when the
 * frontend was built interactive. Every call still ends in the ScriptedFrontend base.
 */
#include "tools/sealcad/answering_frontend.h"

#include <iostream>
#include <string>

#include "platform/os/codepage.h"

AnsweringFrontend::AnsweringFrontend(bool interactive) : ScriptedFrontend(&std::cerr, &std::cerr), interactive_(interactive) {}

std::optional<std::u16string> AnsweringFrontend::readInput(std::u16string_view prompt, InputKind kind) {
  // Scripted values win while any remain, and a non-interactive frontend leaves even an exhausted
  // prompt to the base class, so standard input is read only when both the values are used up and
  // a terminal was claimed.
  if (!ScriptedFrontend::inputExhausted() || !interactive_) return ScriptedFrontend::readInput(prompt, kind);
  std::cerr << platform::Utf16ToUtf8Lossy(prompt) << std::flush;
  std::string line;
  // End of input or a read error gives no answer at all rather than an empty string.
  if (!std::getline(std::cin, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return platform::Utf8ToUtf16Lossy(line);
}

int AnsweringFrontend::messageBox(std::u16string_view text, std::u16string_view caption, unsigned type) {
  // Only the low four bits select the button set; boxes of any other kind get no answer queued
  // here.
  if ((type & 0xF) == HOST_MB_OKCANCEL) {
    bool answered = false;
    // Presets are tried in the order answerQuestion added them, and the first whose textPart
    // occurs anywhere in the text decides.
    for (const Preset& preset : presets_) {
      if (text.find(preset.textPart) != std::u16string_view::npos) {
        addMessageBoxAnswer(preset.answer);
        answered = true;
        break;
      }
    }
    if (!answered && interactive_) {
      std::cerr << "[" << platform::Utf16ToUtf8Lossy(caption) << "] " << platform::Utf16ToUtf8Lossy(text)
                << " [y/N] " << std::flush;
      std::string line;
      // Only a line starting with 'y' or 'Y' means OK; an empty line, any other text or end of
      // input means Cancel.
      const bool yes = std::getline(std::cin, line) && !line.empty() && (line[0] == 'y' || line[0] == 'Y');
      addMessageBoxAnswer(yes ? HOST_IDOK : HOST_IDCANCEL);
    }
  }
  // Every box reaches the base, after any answer chosen above has been queued with
  // addMessageBoxAnswer.
  return ScriptedFrontend::messageBox(text, caption, type);
}
