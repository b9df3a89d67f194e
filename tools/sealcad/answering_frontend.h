// The host frontend of sealcad's sign and revoke: prompts are answered from the command line's
// values first; once those are used up, a person at a terminal is asked (the prompt on
// standard error), and without a terminal the prompt counts as cancelled. Questions (OK and
// Cancel boxes) are answered the same way: by a preset answer for a question whose text holds
// a given part, else by a person at a terminal, else Cancel. Alerts, message boxes and
// command-line text go to standard error and are recorded.
#pragma once

#include <string>
#include <vector>

#include "host/runtime/scripted_frontend.h"

class AnsweringFrontend : public ScriptedFrontend {
 public:
  explicit AnsweringFrontend(bool interactive);
  std::optional<std::u16string> readInput(std::u16string_view prompt, InputKind kind) override;
  bool inputExhausted() const override { return !interactive_ && ScriptedFrontend::inputExhausted(); }
  int messageBox(std::u16string_view text, std::u16string_view caption, unsigned type) override;
  // Answers every question whose text contains textPart with answer (HOST_IDOK or HOST_IDCANCEL).
  void answerQuestion(std::u16string textPart, int answer) { presets_.push_back({std::move(textPart), answer}); }

 private:
  struct Preset {
    std::u16string textPart;
    int answer;
  };
  bool interactive_;
  std::vector<Preset> presets_;
};
