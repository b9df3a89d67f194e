// The dialogs' default message box and alert: the host's own, so they appear wherever the
// host shows its boxes (terminal, or recorded by its scripted frontend).
#include <string>

#include "host/runtime/editor.h"
#include "ui/seal_dialog.h"

namespace ui {

int HostMessageBox(const dui::SkinWindow* owner, std::u16string_view text, std::u16string_view caption,
                   unsigned type) {
  const std::u16string t(text);
  const std::u16string c(caption);
  return hostMessageBox(const_cast<dui::SkinWindow*>(owner), t.c_str(), c.c_str(), type);
}

void HostAlert(std::u16string_view text) {
  const std::u16string t(text);
  acedAlert(t.c_str());
}

}  // namespace ui
