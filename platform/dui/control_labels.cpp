/*
 * Matches what a person types to controls by the labels shown on screen. Collect walks the
 * window's tree in order and keeps the shown controls that pass a filter; FindByLabel,
 * NumberedControls and PasswordFields differ only in that filter. Buttons, check boxes and options
 * are labelled by their own text. Edits, lists and combos are labelled by CaptionBefore: the
 * shown, unnamed label directly before them among their siblings. Both sides pass through
 * PlainLabel and are compared with only ASCII letters folded.
 */
#include "platform/dui/control_labels.h"

#include "platform/dui/skin_window.h"

namespace dui {
namespace {

// Also treats the full-width ideographic space as a space.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }

// Only A to Z are folded; every other character must match exactly.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Lengths are compared first because folding never changes length.
bool SameLabel(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool Actionable(const Control& c) {
  switch (c.kind()) {
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
    case ControlKind::kOption:
    case ControlKind::kEdit:
    case ControlKind::kList:
    case ControlKind::kCombo:
      return true;
    default:
      return false;
  }
}

// The caption before |c|: the nearest earlier sibling, when it is a label with text and no
// name (a named label shows a value the program sets, not a caption).
std::u16string CaptionBefore(const Control& c) {
  // A root control, a first child and a control missing from its parent (index -1) all get no
  // caption.
  const Control* parent = c.parent();
  if (parent == nullptr) return {};
  const int at = parent->GetItemIndex(&c);
  if (at <= 0) return {};
  const Control* before = parent->GetItemAt(static_cast<size_t>(at - 1));
  if (before == nullptr || before->kind() != ControlKind::kLabel || !before->GetName().empty() || !IsShown(*before))
    return {};
  return before->GetText();
}

template <typename Keep>
std::vector<Control*> Collect(const SkinWindow& window, Keep keep) {
  std::vector<Control*> found;
  // A window without a root yields an empty list.
  if (window.root() == nullptr) return found;
  window.root()->ForEach([&](Control& c) {
    // IsShown walks up to the root for each visited control, so one hidden layout excludes its
    // whole subtree.
    if (keep(c) && IsShown(c)) found.push_back(&c);
  });
  return found;
}

}  // namespace

// A missing "visible" attribute counts as visible; only the value "false" on the control or on any
// ancestor hides it.
bool IsShown(const Control& control) {
  for (const Control* c = &control; c != nullptr; c = c->parent())
    if (!c->IsVisible()) return false;
  return true;
}

std::u16string PlainLabel(std::u16string_view label) {
  size_t begin = 0;
  size_t end = label.size();
  while (begin < end && IsSpace(label[begin])) ++begin;
  while (end > begin && (IsSpace(label[end - 1]) || label[end - 1] == u':' || label[end - 1] == 0xFF1A)) --end;
  return std::u16string(label.substr(begin, end - begin));
}

std::u16string VisibleLabel(const Control& control) {
  switch (control.kind()) {
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
    case ControlKind::kOption:
      return PlainLabel(control.GetText());
    case ControlKind::kEdit:
    case ControlKind::kList:
    case ControlKind::kCombo:
      return PlainLabel(CaptionBefore(control));
    default:
      return {};
  }
}

std::vector<Control*> FindByLabel(const SkinWindow& window, std::u16string_view typed) {
  const std::u16string wanted = PlainLabel(typed);
  // Input that trims to nothing matches nothing; otherwise it would equal the empty label of every
  // control without a caption.
  if (wanted.empty()) return {};
  return Collect(window, [&](const Control& c) { return Actionable(c) && SameLabel(VisibleLabel(c), wanted); });
}

std::vector<Control*> NumberedControls(const SkinWindow& window) {
  return Collect(window, [](const Control& c) {
    // Empty lists and combos are left out because a number would have nothing in them to pick.
    return (c.kind() == ControlKind::kList || c.kind() == ControlKind::kCombo) && c.GetCount() > 0;
  });
}

std::vector<Control*> PasswordFields(const SkinWindow& window) {
  return Collect(window, [](const Control& c) { return c.kind() == ControlKind::kEdit && c.IsPassword(); });
}

Control* RowCheckBox(Control& row) {
  Control* found = nullptr;
  // ForEach cannot stop early, so the null check keeps the first checkable control in pre-order,
  // the row itself included.
  row.ForEach([&](Control& c) {
    if (found == nullptr && c.IsCheckable()) found = &c;
  });
  return found;
}

// Only lists qualify, and one row with a check box is enough.
bool RowsHaveCheckBoxes(const Control& list) {
  if (list.kind() != ControlKind::kList) return false;
  for (size_t i = 0; i < list.GetCount(); ++i)
    if (RowCheckBox(*list.GetItemAt(i)) != nullptr) return true;
  return false;
}

}  // namespace dui
