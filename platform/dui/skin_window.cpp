/*
 * Implements the skinned window's life: Create reads the skin resource, parses it, builds the
 * control tree, attaches it and runs InitWindow. Any failure is reported through the frontend.
 * ShowModal hands the window to its own frontend, or the default one, until Close sets the result.
 * Click, SelectItem, TypeText and KeyDown are the inputs frontends drive. They check the target
 * control, update it and deliver notifications through SendNotify to the dialog's Notify.
 */
#include "platform/dui/skin_window.h"

#include "platform/dui/frontend.h"
#include "platform/dui/skin_archive.h"
#include "platform/dui/skin_builder.h"
#include "platform/dui/skin_xml.h"
#include "platform/os/codepage.h"

namespace dui {
namespace {

// Compares addresses only and never dereferences the wanted pointer. A control already freed by a
// handler can therefore be tested without touching it.
bool Contains(Control& root, const Control* wanted) {
  bool found = false;
  root.ForEach([&](Control& c) { found = found || &c == wanted; });
  return found;
}

}  // namespace

SkinWindow::SkinWindow() = default;
SkinWindow::~SkinWindow() = default;

// The base filter handles nothing, so a dialog that does not override it leaves every key
// unhandled.
long SkinWindow::MessageHandler(unsigned /*message*/, uintptr_t /*wParam*/, intptr_t /*lParam*/, bool& handled) {
  handled = false;
  return 0;
}

// A window without its own frontend uses the process-wide default.
Frontend& SkinWindow::frontend() const { return frontend_ != nullptr ? *frontend_ : DefaultFrontend(); }

bool SkinWindow::Create(WindowHandle owner, std::u16string windowText, uint32_t style) {
  owner_ = owner;
  windowText_ = std::move(windowText);
  style_ = style;
  lastError_.clear();
  // Clearing the old tree and focus first means a failed re-Create leaves no stale controls or a
  // dangling focus pointer.
  root_.reset();
  focus_ = nullptr;

  const std::string file = GetSkinFile();
  std::string error;
  SkinReadResult read = ReadSkinResource(GetSkinFolder(), GetResourceType(), GetZIPFileName(), file);
  if (!read.ok) {
    error = read.error;
  } else {
    SkinParseResult parsed = ParseSkinXml(read.bytes);
    if (!parsed.ok) {
      error = "The skin file " + file + " is not a valid skin: " + parsed.error + ".";
    } else {
      BuildResult built = BuildControls(parsed.root);
      if (!built.root) {
        error = "The skin file " + file + " is not a valid skin: " + built.error + ".";
      } else {
        root_ = std::move(built.root);
      }
    }
  }
  if (!root_) {
    lastError_ = error;
    // Paths may hold bytes that are not UTF-8; the message must still reach the user.
    auto wide = platform::Utf8ToUtf16(error);
    // A message that is not valid UTF-8 is replaced by a fixed sentence. The exact text is still
    // kept in lastError_.
    frontend().ReportError(wide ? *wide : u"The dialog's skin cannot be loaded.");
    OnCreateFailed();
    return false;
  }
  // The tree is attached before InitWindow runs.
  root_->AttachWindow(this);
  closed_ = false;
  InitWindow();
  return true;
}

int SkinWindow::ShowModal() {
  if (!IsCreated()) return -1;
  // The state is reset on each run, so a window closed earlier can be shown again with a fresh
  // result.
  closed_ = false;
  result_ = 0;
  return frontend().RunModal(*this);
}

void SkinWindow::Close(int result) {
  closed_ = true;
  result_ = result;
}

Control* SkinWindow::FindControl(std::u16string_view name) const {
  return root_ ? root_->FindControl(name) : nullptr;
}

std::vector<Control*> SkinWindow::GetOptionGroup(std::u16string_view group) const {
  std::vector<Control*> members;
  // Without the empty-group guard, every control with an empty group attribute would form a group.
  if (!root_ || group.empty()) return members;
  root_->ForEach([&](Control& c) {
    if (const auto* g = c.GetAttribute("group"); g != nullptr && *g == group) members.push_back(&c);
  });
  return members;
}

void SkinWindow::SendNotify(Control* sender, const char* type, int wParam) {
  Notification msg;
  msg.type = type;
  msg.sender = sender;
  msg.senderName = sender ? sender->GetName() : std::u16string();
  msg.wParam = wParam;
  Notify(msg);
}

int SkinWindow::MessageBox(std::u16string_view text, std::u16string_view caption, unsigned type) {
  return frontend().MessageBox(this, text, caption, type);
}

bool SkinWindow::Click(Control* control) {
  // Hidden or disabled controls refuse clicks. An edit is only focused and sends no click
  // notification.
  if (control == nullptr || !root_ || !control->IsEnabled() || !control->IsVisible()) return false;
  if (control->kind() == ControlKind::kEdit) {
    SetFocus(control);
    return true;
  }
  // The click is announced before a check box changes, as a mouse click would be.
  SendNotify(control, "click");
  // The handler may have rebuilt part of the tree; toggle only a control that still exists.
  if (control->IsCheckable() && root_ && Contains(*root_, control)) {
    // An option only ever turns on; a check box flips. For example, clicking a selected option
    // leaves it selected.
    control->Selected(control->kind() == ControlKind::kOption ? true : !control->IsSelected());
  }
  return true;
}

bool SkinWindow::SelectItem(Control* list, int index) {
  if (list == nullptr || !list->IsEnabled()) return false;
  if (list->kind() != ControlKind::kList && list->kind() != ControlKind::kCombo) return false;
  // Only negative indexes are rejected here. The upper bound is left to ListControl::SelectItem,
  // whose result is returned.
  if (index < 0) return false;
  return static_cast<ListControl*>(list)->SelectItem(index, true);
}

bool SkinWindow::TypeText(Control* edit, std::u16string text) {
  if (edit == nullptr || edit->kind() != ControlKind::kEdit || !edit->IsEnabled()) return false;
  SetFocus(edit);
  // The text is set before notifying, so the handler reads the new text.
  edit->SetText(std::move(text));
  SendNotify(edit, "textchanged");
  return true;
}

void SkinWindow::KeyDown(int virtualKey) {
  bool handled = false;
  // The handled flag is ignored, because no base handling follows the filter.
  MessageHandler(kMsgKeyDown, static_cast<uintptr_t>(virtualKey), 0, handled);
  // The base handling of keys has nothing to do in this toolkit: buttons react to clicks only.
}

}  // namespace dui
