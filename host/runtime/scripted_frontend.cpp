/*
 * Implements the scripted frontend with queues filled before the run. Each readInput records its
 * prompt and pops the next answer, and an empty queue reads as a cancel. print builds up the
 * command-line text and mirrors it to the optional command-line stream. Alerts and message boxes
 * are kept for inspection and echoed to the optional message stream.
 */
#include "host/runtime/scripted_frontend.h"

#include <ostream>

#include "platform/os/codepage.h"

namespace {

// A null stream is skipped; each write is flushed so the output appears in the order it was
// written.
void write(std::ostream* out, std::u16string_view text) {
  if (!out) return;
  *out << platform::Utf16ToUtf8Lossy(text);
  out->flush();
}

}  // namespace

std::optional<std::u16string> ScriptedFrontend::readInput(std::u16string_view prompt, InputKind /*kind*/) {
  prompts_.emplace_back(prompt);
  // An empty queue gives std::nullopt, the same as a queued Escape, and the prompt has already
  // been recorded.
  if (answers_.empty()) return std::nullopt;
  std::optional<std::u16string> answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void ScriptedFrontend::print(std::u16string_view text) {
  printed_ += text;
  write(commandLine_, text);
}

void ScriptedFrontend::alert(std::u16string_view text) {
  alerts_.emplace_back(text);
  write(messages_, std::u16string(text) + u"\n");
}

int ScriptedFrontend::messageBox(std::u16string_view text, std::u16string_view caption, unsigned type) {
  int answer = HOST_IDOK;
  // Only the low four bits of type select the buttons; only an OK/Cancel box consumes a queued
  // answer, and any queued value other than HOST_IDOK counts as Cancel.
  if ((type & 0xF) == HOST_MB_OKCANCEL) {
    answer = HOST_IDCANCEL;
    if (!boxAnswers_.empty()) {
      answer = boxAnswers_.front() == HOST_IDOK ? HOST_IDOK : HOST_IDCANCEL;
      boxAnswers_.pop_front();
    }
  }
  // The answer recorded is the one returned, after the mapping above.
  boxes_.push_back({std::u16string(text), std::u16string(caption), type, answer});
  write(messages_, u"[" + std::u16string(caption) + u"] " + std::u16string(text) + u"\n");
  return answer;
}
