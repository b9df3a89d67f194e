#include "ui/seal_dialog.h"

#include "platform/os/paths.h"

namespace ui {

std::u16string ModuleSkinFolder() {
  // The address of this function lies in the module that was built with the dialogs, so its
  // file names the module folder, as the skins are installed beside the module.
  const std::u16string module = platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleSkinFolder));
  return platform::JoinPath(platform::FolderOf(module), u"Res");
}

CSealDialog::CSealDialog(std::u16string title) : title_(std::move(title)), messageBox_(HostMessageBox) {}

CSealDialog::~CSealDialog() = default;

std::u16string CSealDialog::GetSkinFolder() const {
  return skinFolder_.empty() ? ModuleSkinFolder() : skinFolder_;
}

int CSealDialog::ShowMessage(std::u16string_view text, std::u16string_view caption, unsigned type) {
  return messageBox_ ? messageBox_(this, text, caption, type) : 1;
}

long CSealDialog::CloseOnEnterOrEscape(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  if (message == dui::kMsgKeyDown && (wParam == dui::kVkReturn || wParam == dui::kVkEscape)) {
    handled = true;
    Close(1);
    return 1;
  }
  return dui::SkinWindow::MessageHandler(message, wParam, lParam, handled);
}

}  // namespace ui
