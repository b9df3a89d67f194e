// The signing dialog: the user picks one of the key's certificates (entries), types the PIN,
// may ask for it to be remembered, marks the layers the seal protects and switches continuous
// signing. The revoke command uses it as a plain PIN login (one entry, no layer rows).
//
// The dialog only collects choices; the caller reads them after the modal run: cancelled(),
// continuousSign(), SelectedEntry(), and the remembered values (remembered_values.h), which it
// updates when the user confirms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dui/window_shadow.h"
#include "ui/seal_dialog.h"

namespace ui {

// One selectable seal, appended by the caller before the dialog is shown.
struct KeyEntry {
  std::u16string name;      // shown in "comboKeyName"; compared with LastKeyName
  uint32_t index = 0;       // position of the certificate in the key service's list
  uint32_t keyType = 0;     // key service type number handed back to the caller
  uint8_t requiresPin = 0;  // when set, an empty PIN is refused
};

// Texts the dialog shows.
inline constexpr char16_t kEmptyPinText[] = u"密码输入不能为空。";
inline constexpr char16_t kNoLayerText[] = u"请至少选择一个要保护的图层。";
inline constexpr char16_t kHintCaption[] = u"提示";

class CDlgSinglePageSign : public CSealDialog {
 public:
  // The sign command passes "电子印章-单页签章", the revoke command "选择证书-撤销印章".
  explicit CDlgSinglePageSign(std::u16string title);
  ~CDlgSinglePageSign() override;

  std::string GetWindowClassName() const override { return "SinglePageSign"; }
  std::string GetSkinFile() const override { return "SinglePageSign.xml"; }
  void InitWindow() override;
  void Notify(const dui::Notification& msg) override;
  long MessageHandler(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) override;
  // A dialog whose skin could not be loaded counts as cancelled: nothing was chosen.
  void OnCreateFailed() override { cancelled_ = true; }

  void AddKey(std::u16string name, uint32_t keyType, uint32_t index, bool requiresPin);
  // One marked row per layer name in "list_data"; nothing happens without the list or names.
  void FillLayers(const std::vector<std::u16string>& layerNames);

  bool cancelled() const { return cancelled_; }
  bool continuousSign() const { return continuousSign_; }
  int selectedIndex() const { return selectedIndex_; }
  const std::vector<KeyEntry>& entries() const { return entries_; }
  // The entry at selectedIndex, or nullptr when none is selected.
  const KeyEntry* SelectedEntry() const;

  // The remembered values, as the commands use them.
  static const std::u16string& SavedPin();
  static std::vector<std::u16string> ProtectedLayers();
  static void ForgetPin();

 private:
  void ApplyRememberedPin();
  void ToggleRowMark(dui::Control& box);
  void SetAllMarks(bool marked);
  void UpdateAllOrNone();
  // The confirmation check; on success remembers the choices and closes the dialog.
  void Confirm();

  dui::WindowShadow shadow_;
  std::vector<KeyEntry> entries_;
  bool continuousSign_ = true;
  bool cancelled_ = false;
  bool initialising_ = true;
  int selectedIndex_ = -1;
};

}  // namespace ui
