// The about dialog: the shared dialog frame and nothing more. Its buttons "btnClose", "btnOk"
// and "btnCancle" close it, as do Enter and Escape.
#pragma once

#include "ui/seal_dialog.h"

namespace ui {

class CDlgAboutour : public CSealDialog {
 public:
  // The about command passes "电子签章-关于我们" (not displayed).
  explicit CDlgAboutour(std::u16string title);
  ~CDlgAboutour() override;

  std::string GetWindowClassName() const override { return "Signature"; }
  std::string GetSkinFile() const override { return "Aboutour.xml"; }
  void Notify(const dui::Notification& msg) override;
  long MessageHandler(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) override;
};

}  // namespace ui
