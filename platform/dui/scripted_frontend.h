// The scripted frontend: plays a prepared list of user actions into each modal window, answers
// message boxes from a prepared list and records everything it showed, so programs (sealcad's
// flags) and tests can drive dialogs without a user.
//
// Actions can be queued for one window class ("SinglePageSign") or for any window; a modal
// run takes the actions of its own class first, then the general ones. When no action is left
// the run presses Escape and, if the window stays open, closes it with -1.
#pragma once

#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dui/dialog_action.h"
#include "platform/dui/frontend.h"

namespace dui {

class ScriptedFrontend : public Frontend {
 public:
  // |log|, when given, receives every message box and error as a line of UTF-8 text
  // ("caption: text"). It must outlive the frontend.
  explicit ScriptedFrontend(std::ostream* log = nullptr) : log_(log) {}

  void Add(DialogAction action) { general_.push_back(std::move(action)); }
  void AddFor(const std::string& windowClass, DialogAction action) {
    byClass_[windowClass].push_back(std::move(action));
  }
  // Answers for OK/Cancel message boxes, in order; without one the answer is kIdOk.
  void AddMessageBoxAnswer(int answer) { answers_.push_back(answer); }

  int RunModal(SkinWindow& window) override;
  int MessageBox(const SkinWindow* owner, std::u16string_view text, std::u16string_view caption,
                 unsigned type) override;
  void ReportError(std::u16string_view text) override;

  struct Message {
    std::u16string caption;
    std::u16string text;
  };
  const std::vector<Message>& messages() const { return messages_; }
  // Toolkit errors and actions that could not be applied, in order.
  const std::vector<std::string>& errors() const { return errors_; }
  // Class names of the windows run modally, in order.
  const std::vector<std::string>& windowsShown() const { return windowsShown_; }
  size_t pendingActions() const;

 private:
  bool Next(const std::string& windowClass, DialogAction& action);
  void Log(const std::string& line);

  std::ostream* log_;
  std::deque<DialogAction> general_;
  std::map<std::string, std::deque<DialogAction>> byClass_;
  std::deque<int> answers_;
  std::vector<Message> messages_;
  std::vector<std::string> errors_;
  std::vector<std::string> windowsShown_;
};

}  // namespace dui
