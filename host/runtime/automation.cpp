/*
 * Builds the menu part of the host's automation objects on one process-wide HostAutomation,
 * created on first use, which holds the application, the menu bar and the menu groups. Pull-down
 * menus are owned by a group's IAcadPopupMenus and items by their menu. The bar only holds
 * pointers, so InsertInMenuBar places a menu that already exists. Methods that take an insert
 * index clamp it through insertPosition, while Item getters refuse an out-of-range index with
 * kAcadInvalidArg.
 */
#include "host/runtime/automation.h"

#include <algorithm>
#include <cstring>

namespace {

struct HostAutomation {
  IAcadApplication application;
  IAcadMenuBar menuBar;
  IAcadMenuGroups menuGroups;

  // The six menus go into group "ACAD" and onto the bar in this order, so Window and Help are the
  // last two bar entries.
  HostAutomation() {
    // The host's own menus, so that a module positioning its menu relative to the end of the
    // bar (before "Window" and "Help") finds the usual neighbours.
    auto group = std::make_unique<IAcadMenuGroup>(u"ACAD");
    for (const char16_t* name : {u"&File", u"&Edit", u"&View", u"&Tools", u"&Window", u"&Help"}) {
      IAcadPopupMenu* menu = nullptr;
      group->popupMenus.Add(name, &menu);
      menuBar.menus.push_back(menu);
    }
    menuGroups.groups.push_back(std::move(group));
  }
};

// A function-local static, built on the first call. Every accessor and AcadGetIDispatch goes
// through it, so they all hand out the same objects.
HostAutomation& automation() {
  static HostAutomation instance;
  return instance;
}

// Any negative index or index past the end appends. With size 6: -1 gives 6, 2 gives 2, and 10
// gives 6.
std::size_t insertPosition(long index, std::size_t size) {
  return index < 0 ? size : std::min(static_cast<std::size_t>(index), size);
}

}  // namespace

AcadResult IAcadPopupMenuItem::put_HelpString(const ACHAR* text) {
  // A null text clears the help string.
  helpString = text ? text : u"";
  return kAcadOk;
}

AcadResult IAcadPopupMenu::AddMenuItem(long index, const ACHAR* label, const ACHAR* macro, IAcadPopupMenuItem** item) {
  // Only the label is required. A null macro is stored as an empty string.
  if (!label) return kAcadInvalidArg;
  auto entry = std::make_unique<IAcadPopupMenuItem>();
  entry->label = label;
  entry->macro = macro ? macro : u"";
  IAcadPopupMenuItem* raw = entry.get();
  // The raw pointer is taken before the move into the vector. The item lives on the heap, so it
  // stays valid when the vector reallocates.
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(insertPosition(index, items_.size())), std::move(entry));
  if (item) *item = raw;
  return kAcadOk;
}

AcadResult IAcadPopupMenu::AddSeparator(long index, IAcadPopupMenuItem** item) {
  auto entry = std::make_unique<IAcadPopupMenuItem>();
  entry->isSeparator = true;
  IAcadPopupMenuItem* raw = entry.get();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(insertPosition(index, items_.size())), std::move(entry));
  if (item) *item = raw;
  return kAcadOk;
}

AcadResult IAcadPopupMenu::Item(long index, IAcadPopupMenuItem** item) {
  if (!item || index < 0 || static_cast<std::size_t>(index) >= items_.size()) return kAcadInvalidArg;
  *item = items_[static_cast<std::size_t>(index)].get();
  return kAcadOk;
}

AcadResult IAcadPopupMenu::get_Count(long* count) const {
  if (!count) return kAcadInvalidArg;
  *count = static_cast<long>(items_.size());
  return kAcadOk;
}

AcadResult IAcadPopupMenu::get_Name(std::u16string* name) const {
  if (!name) return kAcadInvalidArg;
  *name = name_;
  return kAcadOk;
}

bool IAcadPopupMenu::onMenuBar() const {
  const auto& bar = automation().menuBar.menus;
  return std::find(bar.begin(), bar.end(), this) != bar.end();
}

AcadResult IAcadPopupMenu::InsertInMenuBar(long index) {
  // Bar membership is found by pointer comparison, so a menu appears on the bar at most once.
  if (onMenuBar()) return kAcadFail;
  auto& bar = automation().menuBar.menus;
  bar.insert(bar.begin() + static_cast<std::ptrdiff_t>(insertPosition(index, bar.size())), this);
  return kAcadOk;
}

AcadResult IAcadMenuBar::get_Count(long* count) const {
  if (!count) return kAcadInvalidArg;
  *count = static_cast<long>(menus.size());
  return kAcadOk;
}

AcadResult IAcadMenuBar::Item(long index, IAcadPopupMenu** menu) {
  if (!menu || index < 0 || static_cast<std::size_t>(index) >= menus.size()) return kAcadInvalidArg;
  *menu = menus[static_cast<std::size_t>(index)];
  return kAcadOk;
}

AcadResult IAcadPopupMenus::Add(const ACHAR* name, IAcadPopupMenu** menu) {
  if (!name || !menu) return kAcadInvalidArg;
  menus_.push_back(std::make_unique<IAcadPopupMenu>(name));
  *menu = menus_.back().get();
  return kAcadOk;
}

AcadResult IAcadPopupMenus::get_Count(long* count) const {
  if (!count) return kAcadInvalidArg;
  *count = static_cast<long>(menus_.size());
  return kAcadOk;
}

AcadResult IAcadPopupMenus::Item(long index, IAcadPopupMenu** menu) {
  if (!menu || index < 0 || static_cast<std::size_t>(index) >= menus_.size()) return kAcadInvalidArg;
  *menu = menus_[static_cast<std::size_t>(index)].get();
  return kAcadOk;
}

AcadResult IAcadMenuGroup::get_Menus(IAcadPopupMenus** menus) {
  if (!menus) return kAcadInvalidArg;
  *menus = &popupMenus;
  return kAcadOk;
}

AcadResult IAcadMenuGroups::get_Count(long* count) const {
  if (!count) return kAcadInvalidArg;
  *count = static_cast<long>(groups.size());
  return kAcadOk;
}

AcadResult IAcadMenuGroups::Item(long index, IAcadMenuGroup** group) {
  if (!group || index < 0 || static_cast<std::size_t>(index) >= groups.size()) return kAcadInvalidArg;
  *group = groups[static_cast<std::size_t>(index)].get();
  return kAcadOk;
}

// *object is cleared first, so it is nullptr after any failure past the null check. Only the
// application and IDispatch ids succeed, and each success adds one reference for the caller to
// release.
AcadResult IAcadApplication::QueryInterface(const char* iid, void** object) {
  if (!object) return kAcadInvalidArg;
  *object = nullptr;
  if (!iid || (std::strcmp(iid, kIidAcadApplication) != 0 && std::strcmp(iid, kIidDispatch) != 0))
    return kAcadNoInterface;
  AddRef();
  *object = this;
  return kAcadOk;
}

AcadResult IAcadApplication::put_Visible(bool isVisible) {
  visible = isVisible;
  return kAcadOk;
}

AcadResult IAcadApplication::get_MenuBar(IAcadMenuBar** bar) {
  if (!bar) return kAcadInvalidArg;
  *bar = &automation().menuBar;
  return kAcadOk;
}

AcadResult IAcadApplication::get_MenuGroups(IAcadMenuGroups** groups) {
  if (!groups) return kAcadInvalidArg;
  *groups = &automation().menuGroups;
  return kAcadOk;
}

// Without `addRef` the reference count is left unchanged and the caller must not release.
IAcadApplication* AcadGetIDispatch(bool addRef) {
  IAcadApplication& app = automation().application;
  if (addRef) app.AddRef();
  return &app;
}

IAcadMenuBar& hostMenuBar() { return automation().menuBar; }
