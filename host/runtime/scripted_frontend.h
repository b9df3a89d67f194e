// A frontend whose answers are given up front: prompt answers in order, message-box answers in
// order. A prompt with no answer left is a cancel; an OK/Cancel box with no answer left is
// cancelled. Alerts and message boxes are printed to the message stream and recorded, and so
// is command-line text, so tests and sealcad can inspect what the user would have seen.
#pragma once

#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/runtime/frontend.h"

class ScriptedFrontend : public HostFrontend {
 public:
  struct ShownMessageBox {
    std::u16string text;
    std::u16string caption;
    unsigned type = 0;
    int answer = 0;
  };

  // Streams are not owned and must outlive the frontend; nullptr prints nothing.
  explicit ScriptedFrontend(std::ostream* commandLine = nullptr, std::ostream* messages = nullptr)
      : commandLine_(commandLine), messages_(messages) {}

  // std::nullopt as an answer stands for the user pressing Escape at that prompt.
  void addAnswer(std::optional<std::u16string> answer) { answers_.push_back(std::move(answer)); }
  void addMessageBoxAnswer(int answer) { boxAnswers_.push_back(answer); }

  std::optional<std::u16string> readInput(std::u16string_view prompt, InputKind kind) override;
  bool inputExhausted() const override { return answers_.empty(); }
  void print(std::u16string_view text) override;
  void alert(std::u16string_view text) override;
  int messageBox(std::u16string_view text, std::u16string_view caption, unsigned type) override;

  const std::vector<std::u16string>& prompts() const { return prompts_; }
  const std::vector<std::u16string>& alerts() const { return alerts_; }
  const std::vector<ShownMessageBox>& messageBoxes() const { return boxes_; }
  // Everything printed on the command line, in order.
  const std::u16string& commandLineText() const { return printed_; }

 private:
  std::ostream* commandLine_;
  std::ostream* messages_;
  std::deque<std::optional<std::u16string>> answers_;
  std::deque<int> boxAnswers_;
  std::vector<std::u16string> prompts_;
  std::vector<std::u16string> alerts_;
  std::vector<ShownMessageBox> boxes_;
  std::u16string printed_;
};
