// The verification dialog: lists the seals of the drawing by their seal names, shows how many
// there are and how many verified as valid, the details of the selected seal with a valid or
// invalid mark, and offers the signer's certificate ("signzs") and revocation ("signrevoke").
//
// The verify command creates it, calls SetTotal, SetValid, SetInvalid and FillSeals (only when
// the drawing holds a seal) and runs it. |actions| must outlive the dialog.
#pragma once

#include <string>
#include <vector>

#include "ui/seal_details.h"
#include "ui/seal_dialog.h"
#include "ui/seal_dialog_actions.h"

namespace ui {

inline constexpr char16_t kNoSealText[] = u"您未签章!";
inline constexpr char16_t kValidMarkText[] = u"签章有效";
inline constexpr char16_t kInvalidMarkText[] = u"签章失效";

class CDlgSignature : public CSealDialog {
 public:
  // The verify command passes "电子签章-签章验证" (not displayed).
  CDlgSignature(std::u16string title, ISealDialogActions& actions);
  ~CDlgSignature() override;

  std::string GetWindowClassName() const override { return "Signature"; }
  std::string GetSkinFile() const override { return "Signature.xml"; }
  void Notify(const dui::Notification& msg) override;
  long MessageHandler(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) override;

  // Replaces where the dialog's alerts go (the host's alert box by default).
  void SetAlert(AlertFn alert) { alert_ = std::move(alert); }

  void SetTotal(int total);
  void SetValid(int valid);
  void SetInvalid(int invalid);
  // One row per seal name in "signlist", then the first row is selected and shown.
  void FillSeals(const std::vector<std::u16string>& sealNames);

  int selectedIndex() const { return selectedIndex_; }
  const std::u16string& selectedName() const { return selectedName_; }
  int total() const { return total_; }
  int valid() const { return valid_; }

 private:
  void SetLabel(std::u16string_view control, std::u16string text);
  bool CaptureSelection();
  void ShowSelectedSeal();
  void ShowMark(bool valid);
  void ShowDetails(const SealDetails& details);
  void ShowVerdict(const SealVerdictView* verdict);
  void ClearDetails();
  void Revoke();

  ISealDialogActions& actions_;
  AlertFn alert_;
  int selectedIndex_ = -1;
  std::u16string selectedName_;
  int total_ = 0;
  int valid_ = 0;
};

}  // namespace ui
