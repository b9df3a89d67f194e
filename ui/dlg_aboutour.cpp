/*
 * Closes the about dialog through Close(1) when btnClose, btnOk or btnCancle is clicked. Enter and
 * Escape go to the shared CloseOnEnterOrEscape handler, and every other notification is ignored.
 */
#include "ui/dlg_aboutour.h"

namespace ui {

CDlgAboutour::CDlgAboutour(std::u16string title) : CSealDialog(std::move(title)) {}

CDlgAboutour::~CDlgAboutour() = default;

void CDlgAboutour::Notify(const dui::Notification& msg) {
  if (msg.type != "click") return;
  if (msg.senderName == u"btnClose" || msg.senderName == u"btnOk" || msg.senderName == u"btnCancle") Close(1);
}

long CDlgAboutour::MessageHandler(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  return CloseOnEnterOrEscape(message, wParam, lParam, handled);
}

}  // namespace ui
