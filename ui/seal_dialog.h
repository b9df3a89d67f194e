// What the system's three dialogs share: the skin archive "Skin.zip" in the folder "Res"
// beside the module, the title given to the constructor, the message box they show through,
// and the Enter/Escape handling of the about and verification dialogs.
//
// A dialog object lives on the stack of the command that shows it: constructed, created with
// Create(owner, window text, dui::kDialogStyle), centred, run with ShowModal(), read, destroyed.
// Main (user-interface) thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/dui/skin_window.h"

namespace ui {

// Shows a message box owned by |owner| and returns the button pressed (1 = OK, 2 = Cancel).
using MessageBoxFn = std::function<int(const dui::SkinWindow* owner, std::u16string_view text,
                                       std::u16string_view caption, unsigned type)>;
// Shows a host alert (the host's alert box).
using AlertFn = std::function<void(std::u16string_view text)>;

// The host's own message box and alert (host_alerts.cpp), the defaults of every dialog.
int HostMessageBox(const dui::SkinWindow* owner, std::u16string_view text, std::u16string_view caption,
                   unsigned type);
void HostAlert(std::u16string_view text);

// The folder the skins are read from: the folder of the module file that holds this code,
// followed by "Res".
std::u16string ModuleSkinFolder();

class CSealDialog : public dui::SkinWindow {
 public:
  explicit CSealDialog(std::u16string title);
  ~CSealDialog() override;

  std::u16string GetSkinFolder() const override;
  std::string GetZIPFileName() const override { return "Skin.zip"; }
  int GetResourceType() const override { return dui::kResourceZip; }

  const std::u16string& title() const { return title_; }
  // Replaces where the dialog's message boxes go (tests, or a program with its own boxes).
  void SetMessageBox(MessageBoxFn messageBox) { messageBox_ = std::move(messageBox); }
  // Overrides the skin folder (ModuleSkinFolder() when never called).
  void UseSkinFolder(std::u16string folder) { skinFolder_ = std::move(folder); }

 protected:
  int ShowMessage(std::u16string_view text, std::u16string_view caption, unsigned type);
  // Key filter of the about and verification dialogs: Enter and Escape close the dialog.
  long CloseOnEnterOrEscape(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled);

 private:
  std::u16string title_;
  std::u16string skinFolder_;
  MessageBoxFn messageBox_;
};

}  // namespace ui
