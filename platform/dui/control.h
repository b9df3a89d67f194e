// Controls of the dialog toolkit: one tree per window, built from a skin or by program.
//
// A control owns its children (std::unique_ptr); removing a child destroys it at once. A tree
// that is attached to a window (SkinWindow) sends its notifications ("click", "itemselect",
// "textchanged") to that window; a detached tree sends none. Controls are used on the thread
// that runs the window's modal loop only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dui {

class SkinWindow;

enum class ControlKind {
  kContainer,         // any layout: VerticalLayout, HorizontalLayout, the window's root
  kLabel,             // static text
  kButton,            // pressable, sends "click"
  kCheckBox,          // toggles its own selected state after sending "click"
  kOption,            // like a check box, but selecting it unselects the other options of its group
  kEdit,              // one line of typed text; "password" masks it
  kList,              // rows (list elements) with one current selection, sends "itemselect"
  kCombo,             // entries (list elements) with one current selection, sends "itemselect"
  kListElement,       // one row of a list or entry of a combo; may hold other controls
};

class Control {
 public:
  Control(ControlKind kind, std::string className);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind kind() const { return kind_; }
  // The skin tag this control was built from ("Label", "CheckBox", ...).
  const std::string& className() const { return className_; }
  bool IsContainer() const;  // can hold children
  bool IsCheckable() const { return kind_ == ControlKind::kCheckBox || kind_ == ControlKind::kOption; }

  // The common attributes, kept with the other attributes under the same names
  // ("name", "text", "group", "selected", "enabled", "visible", "password", ...).
  std::u16string GetName() const { return Value("name"); }
  void SetName(std::u16string name) { SetAttribute("name", std::move(name)); }
  std::u16string GetText() const { return Value("text"); }
  void SetText(std::u16string text);
  std::u16string GetGroup() const { return Value("group"); }
  void SetBkImage(std::u16string image) { SetAttribute("bkimage", std::move(image)); }
  std::u16string GetBkImage() const { return Value("bkimage"); }
  void SetFixedWidth(int width) { SetAttribute("width", Number(width)); }
  void SetFixedHeight(int height) { SetAttribute("height", Number(height)); }
  bool IsVisible() const { return Value("visible") != u"false"; }
  bool IsEnabled() const { return Value("enabled") != u"false"; }
  bool IsPassword() const { return Value("password") == u"true"; }

  // Skin attributes. Values are kept as given; the toolkit interprets only those above. The
  // text of a password field is overwritten in memory when it is replaced or destroyed.
  void SetAttribute(std::string_view name, std::u16string value);
  const std::u16string* GetAttribute(std::string_view name) const;
  const std::map<std::string, std::u16string, std::less<>>& attributes() const { return attributes_; }

  // Custom attributes: values a program hangs on a control for its own use; the toolkit never
  // interprets them. Adding replaces an earlier value of the same name.
  void AddCustomAttribute(std::string_view name, std::u16string value);
  const std::u16string* GetCustomAttribute(std::string_view name) const;
  bool RemoveCustomAttribute(std::string_view name);

  // Check boxes and options. Selected() changes the state without any notification.
  bool IsSelected() const { return Value("selected") == u"true"; }
  void Selected(bool selected);
  void SetCheck(bool checked) { Selected(checked); }
  bool GetCheck() const { return IsSelected(); }

  // Tree. Add and AddAt take ownership; they fail (and destroy the child) on a control that
  // cannot hold children. RemoveAt destroys the child at once.
  Control* parent() const { return parent_; }
  size_t GetCount() const { return children_.size(); }
  Control* GetItemAt(size_t index) const;
  int GetItemIndex(const Control* child) const;
  bool Add(std::unique_ptr<Control> child);
  bool AddAt(std::unique_ptr<Control> child, size_t index);
  virtual bool RemoveAt(size_t index);
  virtual void RemoveAll();

  // The first control named |name| in this subtree, depth first, this control included.
  Control* FindControl(std::u16string_view name);
  // Calls |visit| for this control and every descendant, depth first, in order.
  template <typename Visit>
  void ForEach(Visit&& visit) {
    visit(*this);
    for (auto& child : children_) child->ForEach(visit);
  }

  SkinWindow* window() const { return window_; }
  void AttachWindow(SkinWindow* window);  // also attaches the subtree

 protected:
  void Notify(const char* type, int wParam = 0);

 private:
  std::u16string Value(std::string_view name) const;
  static std::u16string Number(int value);

  ControlKind kind_;
  std::string className_;
  std::map<std::string, std::u16string, std::less<>> attributes_;
  std::map<std::string, std::u16string, std::less<>> custom_;
  std::vector<std::unique_ptr<Control>> children_;
  Control* parent_ = nullptr;
  SkinWindow* window_ = nullptr;
};

// A list or a combo box: its children are its rows (entries) and one of them may be the
// current selection. Selecting sends "itemselect" (sender: this control) when asked to.
class ListControl : public Control {
 public:
  ListControl(ControlKind kind, std::string className);

  int GetCurSel() const { return curSel_; }
  // Selects row |index| (-1 clears the selection). Returns false for an index out of range.
  bool SelectItem(int index, bool sendNotify = true);

  // Removing the selected row moves the selection to the row that takes its place, else to the
  // row before it, else to none; a move to another row is announced with "itemselect" so that
  // whatever shows the selected row follows it.
  bool RemoveAt(size_t index) override;
  void RemoveAll() override;

 private:
  int curSel_ = -1;
};

// |control| as a list or combo box, or nullptr when it is neither (or null).
ListControl* AsList(Control* control);

// Builds an empty control of |kind| (a ListControl for lists and combos).
std::unique_ptr<Control> MakeControl(ControlKind kind, std::string className);

}  // namespace dui
