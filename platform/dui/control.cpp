/*
 * Implements the dialog control tree. Each control keeps its skin attributes and its program-owned
 * custom attributes in two separate name-sorted maps, owns its children, and shares one window
 * pointer with its whole subtree; AddAt sets that pointer through AttachWindow. Notifications go
 * out only through that window, so a detached tree sends nothing. ListControl adds a
 * current-selection index that RemoveAt keeps on the same row or moves to a neighbour. MakeControl
 * chooses the class by kind, and AsList relies on that same pairing for its static_cast.
 */
#include "platform/dui/control.h"

#include <string.h>

#include "platform/dui/skin_window.h"

namespace dui {

Control::Control(ControlKind kind, std::string className) : kind_(kind), className_(std::move(className)) {}


// Lists, combos and list elements count as containers, so rows can hold other controls; labels,
// buttons, edits, check boxes and options refuse Add.
bool Control::IsContainer() const {
  return kind_ == ControlKind::kContainer || kind_ == ControlKind::kList || kind_ == ControlKind::kCombo ||
         kind_ == ControlKind::kListElement;
}

void Control::SetText(std::u16string text) { SetAttribute("text", std::move(text)); }

// The map's std::less<> comparator allows lookup by string_view. Only a first insertion copies the
// name into a std::string key.
void Control::SetAttribute(std::string_view name, std::u16string value) {
  auto it = attributes_.find(name);
  if (it == attributes_.end()) {
    attributes_.emplace(std::string(name), std::move(value));
    return;
  }
  // The text of a password field is a secret: overwrite it before its memory is given back.
  if (name == "text" && IsPassword() && !it->second.empty()) {
    explicit_bzero(it->second.data(), it->second.size() * sizeof(char16_t));
  }
  it->second = std::move(value);
}

// For a password field, emptying the text goes through SetAttribute's wipe before the attribute
// map is destroyed; other controls are destroyed without it.
Control::~Control() {
  if (IsPassword()) SetText(u"");
}

const std::u16string* Control::GetAttribute(std::string_view name) const {
  auto it = attributes_.find(name);
  return it == attributes_.end() ? nullptr : &it->second;
}

void Control::AddCustomAttribute(std::string_view name, std::u16string value) {
  auto it = custom_.find(name);
  if (it == custom_.end()) {
    custom_.emplace(std::string(name), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

const std::u16string* Control::GetCustomAttribute(std::string_view name) const {
  auto it = custom_.find(name);
  return it == custom_.end() ? nullptr : &it->second;
}

bool Control::RemoveCustomAttribute(std::string_view name) {
  auto it = custom_.find(name);
  if (it == custom_.end()) return false;
  custom_.erase(it);
  return true;
}

// The state is stored as the text "true" or "false", which is the form IsSelected reads back. The
// other options are cleared only when selecting, with a window attached and a non-empty group.
// They are cleared through SetAttribute, so they do not run this loop again.
void Control::Selected(bool selected) {
  SetAttribute("selected", selected ? u"true" : u"false");
  // An option is a radio button within its group: selecting one clears the others.
  if (selected && kind_ == ControlKind::kOption && window_ != nullptr && !GetGroup().empty()) {
    for (Control* other : window_->GetOptionGroup(GetGroup())) {
      if (other != this && other->kind_ == ControlKind::kOption) other->SetAttribute("selected", u"false");
    }
  }
}

// An index out of range gives nullptr instead of throwing.
Control* Control::GetItemAt(size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

// Compares pointers only; -1 means the control is not a direct child.
int Control::GetItemIndex(const Control* child) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return static_cast<int>(i);
  }
  return -1;
}

bool Control::Add(std::unique_ptr<Control> child) { return AddAt(std::move(child), children_.size()); }

// An index equal to the count appends. The parent and window are set before insertion, so the
// child's whole subtree joins this tree's window. A refused child is destroyed when the by-value
// unique_ptr goes out of scope.
bool Control::AddAt(std::unique_ptr<Control> child, size_t index) {
  if (!child || !IsContainer() || index > children_.size()) return false;
  child->parent_ = this;
  child->AttachWindow(window_);
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  return true;
}

// Erasing the unique_ptr destroys the child and its subtree at once, so pointers to them dangle
// afterwards.
bool Control::RemoveAt(size_t index) {
  if (index >= children_.size()) return false;
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void Control::RemoveAll() { children_.clear(); }

// Pre-order search where the first match wins: with duplicate names, the earliest in tree order is
// returned.
Control* Control::FindControl(std::u16string_view name) {
  if (const auto* own = GetAttribute("name"); own != nullptr && *own == name) return this;
  for (auto& child : children_) {
    if (Control* found = child->FindControl(name)) return found;
  }
  return nullptr;
}

void Control::AttachWindow(SkinWindow* window) {
  window_ = window;
  for (auto& child : children_) child->AttachWindow(window);
}

void Control::Notify(const char* type, int wParam) {
  if (window_ != nullptr) window_->SendNotify(this, type, wParam);
}

std::u16string Control::Value(std::string_view name) const {
  const auto* value = GetAttribute(name);
  return value ? *value : std::u16string();
}

// Example: -12 becomes u"-12". Digits and the sign are ASCII, so widening one char at a time is
// exact.
std::u16string Control::Number(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

ListControl::ListControl(ControlKind kind, std::string className) : Control(kind, std::move(className)) {}

// Valid range is -1 to count-1; with 3 rows, 3 fails and -1 clears without notifying. Re-selecting
// the current row notifies again.
bool ListControl::SelectItem(int index, bool sendNotify) {
  if (index < -1 || index >= static_cast<int>(GetCount())) return false;
  curSel_ = index;
  if (sendNotify && index >= 0) Notify("itemselect", index);
  return true;
}

// Example with rows 0 to 4 and selection 2: removing 1 gives selection 1, the same row; removing 2
// leaves 4 rows and reselects 2, the row that slid up, with a notify; with selection 4, removing 4
// reselects 3. Removing the only row gives next -1, so no notify.
bool ListControl::RemoveAt(size_t index) {
  if (!Control::RemoveAt(index)) return false;
  const int removed = static_cast<int>(index);
  if (removed < curSel_) {
    --curSel_;
  } else if (removed == curSel_) {
    const int count = static_cast<int>(GetCount());
    const int next = removed < count ? removed : count - 1;
    // Cleared first, so a list emptied of its selected row ends with no selection.
    curSel_ = -1;
    if (next >= 0) SelectItem(next, true);
  }
  return true;
}

// Clears the selection together with the rows, without any notification.
void ListControl::RemoveAll() {
  Control::RemoveAll();
  curSel_ = -1;
}

// The kind check matches MakeControl, which builds a ListControl for exactly these two kinds, so
// the downcast holds.
ListControl* AsList(Control* control) {
  if (control == nullptr) return nullptr;
  if (control->kind() != ControlKind::kList && control->kind() != ControlKind::kCombo) return nullptr;
  return static_cast<ListControl*>(control);
}

std::unique_ptr<Control> MakeControl(ControlKind kind, std::string className) {
  if (kind == ControlKind::kList || kind == ControlKind::kCombo) {
    return std::make_unique<ListControl>(kind, std::move(className));
  }
  return std::make_unique<Control>(kind, std::move(className));
}

}  // namespace dui
