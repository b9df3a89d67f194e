// The frontend of the dialog toolkit: whatever shows a modal window to the user and turns the
// user's actions into the toolkit's notifications. Two frontends exist: the interactive terminal
// (terminal_frontend.h) and the scripted one (scripted_frontend.h). A program chooses one with
// SetDefaultFrontend or hands one to a window with SkinWindow::SetFrontend.
#pragma once

#include <string_view>

namespace dui {

class SkinWindow;

// Message box types and results, numbered as dialog code expects them.
inline constexpr unsigned kMbOk = 0;
inline constexpr unsigned kMbOkCancel = 1;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Shows |window| and feeds it user actions until it closes; returns the close code. A frontend
  // that runs out of actions presses Escape and, when the window still stays open, closes it
  // with -1, so a modal run always ends.
  virtual int RunModal(SkinWindow& window) = 0;
  // A message box owned by |owner| (may be null). Returns kIdOk or kIdCancel.
  virtual int MessageBox(const SkinWindow* owner, std::u16string_view text, std::u16string_view caption,
                         unsigned type) = 0;
  // A toolkit failure the user must learn about (missing skin archive, broken skin).
  virtual void ReportError(std::u16string_view text) = 0;
};

// The process-wide frontend used by windows that were not given one. The caller keeps
// ownership and must reset it (nullptr) before destroying it. With none set, a scripted
// frontend without actions that reports to standard error is used.
void SetDefaultFrontend(Frontend* frontend);
Frontend& DefaultFrontend();

}  // namespace dui
