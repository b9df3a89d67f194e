// A skinned window: the base of every dialog. A dialog class overrides the skin names, the
// initialisation, the notification handler and the key filter; the toolkit loads the skin,
// builds the control tree and runs the modal loop through a frontend.
//
// Life of a window: constructed by the dialog, Create() loads the skin and calls InitWindow(),
// ShowModal() runs until Close(). The window owns its control tree; pointers to controls stay
// valid until the tree changes or the window is destroyed, so after a modal run the caller may
// still read controls. One thread only: the one running the modal loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dui/control.h"

namespace dui {

class Frontend;
class WindowShadow;

using WindowHandle = const void*;

// Window style of the system's dialogs: popup, visible, clip-siblings, clip-children, caption,
// system menu.
inline constexpr uint32_t kDialogStyle = 0x96C80000u;
// Where a skin comes from (GetResourceType).
inline constexpr int kResourceFile = 1;  // a plain file in the skin folder
inline constexpr int kResourceZip = 2;   // a file inside the archive GetZIPFileName in the skin folder
// Key-down message and the virtual keys the dialogs look at.
inline constexpr unsigned kMsgKeyDown = 256;
inline constexpr int kVkReturn = 13;
inline constexpr int kVkEscape = 27;

struct Notification {
  std::string type;          // "click", "itemselect", "textchanged", ...
  Control* sender = nullptr;
  std::u16string senderName;
  int wParam = 0;            // for "itemselect": the selected index
};

class SkinWindow {
 public:
  SkinWindow();
  virtual ~SkinWindow();
  SkinWindow(const SkinWindow&) = delete;
  SkinWindow& operator=(const SkinWindow&) = delete;

  // What a dialog class overrides.
  virtual std::string GetWindowClassName() const = 0;
  virtual std::u16string GetSkinFolder() const { return skinFolder_; }
  virtual std::string GetSkinFile() const = 0;
  virtual int GetResourceType() const { return kResourceZip; }
  virtual std::string GetZIPFileName() const { return "Skin.zip"; }
  virtual void InitWindow() {}
  virtual void Notify(const Notification& /*msg*/) {}
  // Key filter: sees every key-down message first. Set |handled| to stop the base handling.
  virtual long MessageHandler(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled);
  // Called when Create fails (the user has been told why through the frontend).
  virtual void OnCreateFailed() {}

  // Loads the skin, builds the controls and runs InitWindow. On failure reports a clear
  // message through the frontend, calls OnCreateFailed and returns false.
  bool Create(WindowHandle owner, std::u16string windowText, uint32_t style);
  void CenterWindow() { centred_ = true; }
  // Runs the window modally; returns the close code, or -1 when the window was never created.
  int ShowModal();
  void Close(int result = 1);

  bool IsCreated() const { return root_ != nullptr; }
  bool IsClosed() const { return closed_; }
  bool IsCentred() const { return centred_; }
  int result() const { return result_; }
  const std::string& LastError() const { return lastError_; }
  const std::u16string& GetWindowText() const { return windowText_; }
  uint32_t style() const { return style_; }
  WindowHandle owner() const { return owner_; }
  const WindowShadow* shadow() const { return shadow_; }
  void SetShadow(const WindowShadow* shadow) { shadow_ = shadow; }

  // Where the skin is read from when the dialog does not override GetSkinFolder.
  void SetSkinFolder(std::u16string folder) { skinFolder_ = std::move(folder); }
  void SetFrontend(Frontend* frontend) { frontend_ = frontend; }
  Frontend& frontend() const;

  Control* root() const { return root_.get(); }
  // The first control named |name|, or nullptr (callers skip their update then).
  Control* FindControl(std::u16string_view name) const;
  // Every control whose "group" attribute is |group|, in tree order; empty when none.
  std::vector<Control*> GetOptionGroup(std::u16string_view group) const;
  void SetFocus(Control* control) { focus_ = control; }
  Control* GetFocus() const { return focus_; }

  // Delivers a notification to Notify (controls call this).
  void SendNotify(Control* sender, const char* type, int wParam = 0);
  // A message box owned by this window, shown by the frontend.
  int MessageBox(std::u16string_view text, std::u16string_view caption, unsigned type);

  // User input, as a mouse or keyboard would give it. Frontends call these. Each returns false
  // when the control cannot take the input (missing, disabled, wrong kind).
  bool Click(Control* control);
  bool SelectItem(Control* list, int index);
  bool TypeText(Control* edit, std::u16string text);
  // A key-down message: first the key filter, then (unless handled) the base handler.
  void KeyDown(int virtualKey);

 private:
  std::u16string skinFolder_;
  Frontend* frontend_ = nullptr;
  std::unique_ptr<Control> root_;
  std::u16string windowText_;
  uint32_t style_ = 0;
  WindowHandle owner_ = nullptr;
  const WindowShadow* shadow_ = nullptr;
  Control* focus_ = nullptr;
  std::string lastError_;
  bool centred_ = false;
  bool closed_ = false;
  int result_ = 0;
};

}  // namespace dui
