// The host's automation object for menus: the application, its menu bar, its menu groups and
// their pull-down menus, in the shape of the host's COM automation interface (results are
// status numbers, objects come back through out-parameters, AddRef/Release pair up).
//
// The host owns every object here for the whole process: Release never frees anything, so a
// module may keep a pointer after releasing it, and a menu a module added stays on the menu
// bar after the module is unloaded, as it does in the host. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/runtime/ads.h"

using AcadResult = long;
inline constexpr AcadResult kAcadOk = 0;
inline constexpr AcadResult kAcadNoInterface = static_cast<AcadResult>(0x80004002L);
inline constexpr AcadResult kAcadInvalidArg = static_cast<AcadResult>(0x80070057L);
inline constexpr AcadResult kAcadFail = static_cast<AcadResult>(0x80004005L);

// Interface identifiers QueryInterface answers to.
inline constexpr const char* kIidAcadApplication = "{070AA05D-DFC1-4E64-8379-432269B48B07}";
inline constexpr const char* kIidDispatch = "{00020400-0000-0000-C000-000000000046}";

class AcadObject {
 public:
  virtual ~AcadObject() = default;
  unsigned long AddRef() { return ++references_; }
  unsigned long Release() { return references_ > 0 ? --references_ : 0; }

 private:
  unsigned long references_ = 1;
};

class IAcadPopupMenuItem : public AcadObject {
 public:
  bool isSeparator = false;
  std::u16string label;
  std::u16string macro;
  std::u16string helpString;
  AcadResult put_HelpString(const ACHAR* text);
};

class IAcadPopupMenu : public AcadObject {
 public:
  explicit IAcadPopupMenu(std::u16string name) : name_(std::move(name)) {}
  // Inserts at `index` (an index past the end appends). `item` may be nullptr.
  AcadResult AddMenuItem(long index, const ACHAR* label, const ACHAR* macro, IAcadPopupMenuItem** item);
  AcadResult AddSeparator(long index, IAcadPopupMenuItem** item);
  AcadResult Item(long index, IAcadPopupMenuItem** item);
  AcadResult get_Count(long* count) const;
  AcadResult get_Name(std::u16string* name) const;
  // Puts the menu on the menu bar at `index` (past the end appends); kAcadFail when it is
  // already there.
  AcadResult InsertInMenuBar(long index);
  bool onMenuBar() const;
  const std::vector<std::unique_ptr<IAcadPopupMenuItem>>& items() const { return items_; }

 private:
  std::u16string name_;
  std::vector<std::unique_ptr<IAcadPopupMenuItem>> items_;
};

class IAcadMenuBar : public AcadObject {
 public:
  AcadResult get_Count(long* count) const;
  AcadResult Item(long index, IAcadPopupMenu** menu);
  std::vector<IAcadPopupMenu*> menus;  // left to right; owned by the menu groups
};

class IAcadPopupMenus : public AcadObject {
 public:
  AcadResult Add(const ACHAR* name, IAcadPopupMenu** menu);
  AcadResult get_Count(long* count) const;
  AcadResult Item(long index, IAcadPopupMenu** menu);

 private:
  std::vector<std::unique_ptr<IAcadPopupMenu>> menus_;
};

class IAcadMenuGroup : public AcadObject {
 public:
  explicit IAcadMenuGroup(std::u16string name) : name(std::move(name)) {}
  AcadResult get_Menus(IAcadPopupMenus** menus);
  std::u16string name;
  IAcadPopupMenus popupMenus;
};

class IAcadMenuGroups : public AcadObject {
 public:
  AcadResult get_Count(long* count) const;
  AcadResult Item(long index, IAcadMenuGroup** group);
  std::vector<std::unique_ptr<IAcadMenuGroup>> groups;
};

class IAcadApplication : public AcadObject {
 public:
  AcadResult QueryInterface(const char* iid, void** object);
  AcadResult put_Visible(bool visible);
  AcadResult get_MenuBar(IAcadMenuBar** bar);
  AcadResult get_MenuGroups(IAcadMenuGroups** groups);
  bool visible = false;
};

// The automation object of the host (nullptr never happens here). With `addRef` the caller
// owns one reference and releases it.
IAcadApplication* AcadGetIDispatch(bool addRef);

// The menu bar, for host programs that show it.
IAcadMenuBar& hostMenuBar();
