#include "app/seal_menu.h"

#include "host/runtime/automation.h"
#include "host/runtime/editor.h"

namespace {

// The menu's entries by position; a null label is a separator. Each macro ends in a blank,
// which completes the command name as if the user had pressed the space bar.
struct MenuEntry {
  const ACHAR* label;
  const ACHAR* macro;
};
constexpr MenuEntry kEntries[] = {
    {u"电子签章", u"GLOBAL_SIGNATURE "},
    {nullptr, nullptr},
    {u"签章验证", u"GLOBAL_SIGNCHECK "},
    {nullptr, nullptr},
    {u"关于我们", u"GLOBAL_ABOUTOUR "},
};
constexpr long kHelpEntry = 4;

// Fills a new pull-down menu and puts it on the menu bar at `position`.
void FillMenu(IAcadPopupMenu* menu, long position) {
  for (long i = 0; i < static_cast<long>(std::size(kEntries)); ++i) {
    if (kEntries[i].label == nullptr) menu->AddSeparator(i, nullptr);
    else menu->AddMenuItem(i, kEntries[i].label, kEntries[i].macro, nullptr);
  }
  menu->InsertInMenuBar(position);
  IAcadPopupMenuItem* help = nullptr;
  if (menu->Item(kHelpEntry, &help) == kAcadOk && help != nullptr) help->put_HelpString(u"Help");
}

}  // namespace

std::u16string SealMenuCaption(int oemVariant) {
  switch (oemVariant) {
    case 1:
      return u"Omdel电子签章(&A)";
    case 2:
      return u"Brisca电子签章(&A)";
    default:
      return u"Taloren电子签章(&A)";
  }
}

void CreateSealMenu() {
  // This host's automation hands out references only through AcadGetIDispatch and
  // QueryInterface; the menu bar, the groups and the menus are lent without one, so only the
  // two application references are released.
  IAcadApplication* dispatch = AcadGetIDispatch(true);
  if (dispatch == nullptr) return;
  void* raw = nullptr;
  const AcadResult queried = dispatch->QueryInterface(kIidAcadApplication, &raw);
  dispatch->Release();
  if (queried != kAcadOk || raw == nullptr) return;
  auto* application = static_cast<IAcadApplication*>(raw);

  application->put_Visible(true);
  IAcadMenuBar* bar = nullptr;
  IAcadMenuGroups* groups = nullptr;
  const bool haveBar = application->get_MenuBar(&bar) == kAcadOk && bar != nullptr;
  const bool haveGroups = application->get_MenuGroups(&groups) == kAcadOk && groups != nullptr;
  application->Release();
  if (!haveBar || !haveGroups) return;
  long menuCount = 0;
  bar->get_Count(&menuCount);

  IAcadMenuGroup* group = nullptr;
  if (groups->Item(0, &group) != kAcadOk || group == nullptr) return;
  IAcadPopupMenus* menus = nullptr;
  if (group->get_Menus(&menus) != kAcadOk || menus == nullptr) return;

  IAcadPopupMenu* menu = nullptr;
  const std::u16string caption = SealMenuCaption(OemVariant);
  if (menus->Add(caption.c_str(), &menu) != kAcadOk || menu == nullptr) {
    acutPrintf(u"\nMenu not created.");
    return;
  }
  // Two places before the end of the bar, in front of the host's window and help menus.
  FillMenu(menu, menuCount - 2);
}
