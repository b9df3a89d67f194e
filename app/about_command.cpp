// "GLOBAL_ABOUTOUR": the about dialog, owned by the host main window, run modally and gone
// when the command ends.
#include "app/command_table.h"
#include "app/host_main_window.h"
#include "platform/dui/skin_window.h"
#include "ui/dlg_aboutour.h"

void AboutCommand() {
  ui::CDlgAboutour dialog(u"电子签章-关于我们");
  // A skin that cannot be loaded has been reported to the user by the dialog toolkit; there
  // is nothing to run then.
  if (!dialog.Create(static_cast<dui::WindowHandle>(HostMainWindow), u"关于我们", dui::kDialogStyle)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}
