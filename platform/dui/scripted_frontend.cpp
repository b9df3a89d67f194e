/*
 * Plays queued DialogActions into modal windows without a user. Next takes actions from the window
 * class's own queue first, then from the general queue. RunModal applies them until the window
 * closes or both queues run dry; it then presses Escape and, if needed, closes the window with -1.
 * Message boxes, toolkit errors and failed actions are recorded in vectors for later inspection
 * and echoed to the optional log.
 */
#include "platform/dui/scripted_frontend.h"

#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"

namespace dui {
namespace {

std::string Narrow(std::u16string_view text) {
  auto utf8 = platform::Utf16ToUtf8(text);
  return utf8 ? *utf8 : std::string("?");
}

}  // namespace

// Counts every queued action, including those for window classes that never open.
size_t ScriptedFrontend::pendingActions() const {
  size_t n = general_.size();
  for (const auto& [name, queue] : byClass_) n += queue.size();
  return n;
}

bool ScriptedFrontend::Next(const std::string& windowClass, DialogAction& action) {
  auto it = byClass_.find(windowClass);
  // A drained class queue stays in the map as an empty entry. Lookups then fall through to the
  // general queue.
  if (it != byClass_.end() && !it->second.empty()) {
    action = std::move(it->second.front());
    it->second.pop_front();
    return true;
  }
  if (general_.empty()) return false;
  action = std::move(general_.front());
  general_.pop_front();
  return true;
}

int ScriptedFrontend::RunModal(SkinWindow& window) {
  const std::string windowClass = window.GetWindowClassName();
  // The class is recorded before any action runs, so a window closed at once by Escape is still
  // listed.
  windowsShown_.push_back(windowClass);
  DialogAction action;
  while (!window.IsClosed()) {
    if (!Next(windowClass, action)) {
      window.KeyDown(kVkEscape);
      if (!window.IsClosed()) {
        ReportError(u"The dialog was closed because no user action was left.");
        window.Close(-1);
      }
      break;
    }
    const std::string error = ApplyAction(window, action);
    // A failed action is consumed like any other. The loop moves on to the next action, so a bad
    // script cannot stall the run.
    if (!error.empty()) {
      errors_.push_back(error);
      Log(error);
    }
  }
  return window.result();
}

int ScriptedFrontend::MessageBox(const SkinWindow* /*owner*/, std::u16string_view text,
                                 std::u16string_view caption, unsigned type) {
  messages_.push_back(Message{std::u16string(caption), std::u16string(text)});
  Log(Narrow(caption) + ": " + Narrow(text));
  // Every box is recorded, but only OK/Cancel boxes use an answer. When the answer list is empty
  // they get kIdOk, not cancel.
  if (type != kMbOkCancel) return kIdOk;
  if (answers_.empty()) return kIdOk;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedFrontend::ReportError(std::u16string_view text) {
  errors_.push_back(Narrow(text));
  Log(Narrow(text));
}

void ScriptedFrontend::Log(const std::string& line) {
  if (log_ != nullptr) *log_ << line << '\n' << std::flush;
}

}  // namespace dui
