// The host frontend of sealcad's sign and revoke: prompts are answered from the command line's
// values first; once those are used up, a person at a terminal is asked (the prompt on
// standard error), and without a terminal the prompt counts as cancelled. Alerts, message
// boxes and command-line text go to standard error and are recorded.
#pragma once

#include "host/runtime/scripted_frontend.h"

class AnsweringFrontend : public ScriptedFrontend {
 public:
  explicit AnsweringFrontend(bool interactive);
  std::optional<std::u16string> readInput(std::u16string_view prompt, InputKind kind) override;
  bool inputExhausted() const override { return !interactive_ && ScriptedFrontend::inputExhausted(); }

 private:
  bool interactive_;
};
