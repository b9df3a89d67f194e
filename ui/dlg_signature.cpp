/*
 * Drives the seal verification dialog. FillSeals adds one row per seal name to "signlist". On each
 * item selection, the selected row's index and name are recorded and the actions are asked for
 * that seal's record and verdict, which fill the mark, detail and verdict labels. The certificate
 * button and Revoke act on the remembered name. Revoke drops the row and the record, then
 * recomputes the total, valid and invalid counters from total_ and valid_, which only SetTotal and
 * SetValid set. Labels missing from the skin are left unset.
 */
#include "ui/dlg_signature.h"

#include <algorithm>
#include <string>

namespace ui {
namespace {

// The digits are ASCII, so widening each char gives the same characters: -3 becomes u"-3".
std::u16string Decimal(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The same labels ShowDetails fills, in that order; ClearDetails blanks them all.
constexpr const char16_t* kDetailLabels[] = {u"signName", u"signType",          u"signCode", u"company",
                                             u"creditCode", u"effectiveDuration", u"signtime"};
// The labels of the verdicts (seal_verdict_view.h), in the order of SealVerdictTexts.
constexpr const char16_t* kVerdictLabels[] = {u"verifyResult", u"signer",   u"signerIssuer", u"signerFingerprint",
                                              u"signedTime",   u"coverage", u"claimNote"};

}  // namespace

CDlgSignature::CDlgSignature(std::u16string title, ISealDialogActions& actions)
    : CSealDialog(std::move(title)), actions_(actions), alert_(HostAlert) {}

CDlgSignature::~CDlgSignature() = default;

void CDlgSignature::SetLabel(std::u16string_view control, std::u16string text) {
  // A skin without the label simply does not show the value.
  if (dui::Control* label = FindControl(control)) label->SetText(std::move(text));
}

void CDlgSignature::SetTotal(int total) {
  // Kept so Revoke can recompute the counters from the last value shown.
  total_ = total;
  SetLabel(u"signtotal", Decimal(total));
}

void CDlgSignature::SetValid(int valid) {
  valid_ = valid;
  SetLabel(u"validsign", Decimal(valid));
}

// The invalid count is not stored; Revoke derives it as total minus valid.
void CDlgSignature::SetInvalid(int invalid) { SetLabel(u"Unvalidsign", Decimal(invalid)); }

void CDlgSignature::FillSeals(const std::vector<std::u16string>& sealNames) {
  dui::ListControl* list = dui::AsList(FindControl(u"signlist"));
  // With no names, the list keeps its old rows.
  if (list == nullptr || sealNames.empty()) return;
  list->RemoveAll();
  for (const auto& name : sealNames) {
    auto label = dui::MakeControl(dui::ControlKind::kLabel, "Label");
    label->SetAttribute("name", name);
    label->SetText(name);
    label->SetAttribute("textpadding", u"15,0,0,0");
    label->SetAttribute("font", u"6");
    label->SetAttribute("valign", u"center");
    label->SetAttribute("height", u"30");
    label->SetAttribute("textcolor", u"#FF333333");
    auto column = dui::MakeControl(dui::ControlKind::kContainer, "VerticalLayout");
    column->SetFixedWidth(444);
    column->SetFixedHeight(30);
    column->Add(std::move(label));
    auto line = dui::MakeControl(dui::ControlKind::kContainer, "HorizontalLayout");
    line->SetFixedWidth(544);
    line->SetFixedHeight(30);
    line->Add(std::move(column));
    auto row = dui::MakeControl(dui::ControlKind::kListElement, "ListContainerElement");
    row->SetFixedHeight(30);
    // The row is named after the seal, and CaptureSelection reads the name back from it to look up
    // the record.
    row->SetName(name);
    row->Add(std::move(line));
    list->Add(std::move(row));
  }
  // Selects the first row.
  list->SelectItem(0, true);
}

bool CDlgSignature::CaptureSelection() {
  dui::ListControl* list = dui::AsList(FindControl(u"signlist"));
  if (list == nullptr) return false;
  // GetCurSel gives -1 when nothing is selected; the index is stored even then, while the name
  // keeps its previous value.
  selectedIndex_ = list->GetCurSel();
  dui::Control* row = selectedIndex_ >= 0 ? list->GetItemAt(static_cast<size_t>(selectedIndex_)) : nullptr;
  if (row == nullptr) return false;
  selectedName_ = row->GetName();
  return true;
}

void CDlgSignature::ShowSelectedSeal() {
  // With no seals in the actions, the labels keep what they show.
  if (!CaptureSelection() || actions_.Empty()) return;
  const auto record = actions_.FindRecord(selectedName_);
  if (!record) return;
  const SealDetails details = ReadSealDetails(*record);
  ShowMark(details.valid);
  ShowDetails(details);
  const auto verdict = actions_.FindVerdict(selectedName_);
  // A missing verdict blanks the verdict labels instead of leaving another seal's verdict.
  ShowVerdict(verdict ? &*verdict : nullptr);
}

void CDlgSignature::ShowMark(bool valid) {
  dui::Control* picture = FindControl(u"picSignMark");
  dui::Control* text = FindControl(u"textSignMark");
  if (picture == nullptr || text == nullptr) return;
  picture->SetBkImage(valid ? u"Image/valid.png" : u"Image/unvalid.png");
  text->SetText(valid ? kValidMarkText : kInvalidMarkText);
  // Blue text for a valid seal, red for an invalid one.
  text->SetAttribute("textcolor", valid ? u"#FF4A90E2" : u"#FFE04949");
}

void CDlgSignature::ShowDetails(const SealDetails& details) {
  SetLabel(u"signName", details.signName);
  SetLabel(u"signType", details.signType);
  SetLabel(u"signCode", details.signCode);
  SetLabel(u"company", details.company);
  SetLabel(u"creditCode", details.creditCode);
  SetLabel(u"effectiveDuration", details.validFrom + u"~" + details.validTo);
  // A time the C library cannot convert leaves the label as it was.
  if (std::u16string time = FormatSignTime(details.signtime); !time.empty()) SetLabel(u"signtime", time);
}

void CDlgSignature::ShowVerdict(const SealVerdictView* verdict) {
  if (verdict == nullptr) {
    for (const char16_t* label : kVerdictLabels) SetLabel(label, u"");
    return;
  }
  SealVerdictTexts texts = VerdictTexts(*verdict);
  // In the same order as kVerdictLabels, so index i pairs each label with its text; the texts are
  // moved out, since they are local.
  std::u16string* values[] = {&texts.result, &texts.signer,   &texts.issuer, &texts.fingerprint,
                              &texts.time,   &texts.coverage, &texts.claims};
  for (std::size_t i = 0; i < std::size(kVerdictLabels); ++i) SetLabel(kVerdictLabels[i], std::move(*values[i]));
}

void CDlgSignature::ClearDetails() {
  dui::Control* picture = FindControl(u"picSignMark");
  dui::Control* text = FindControl(u"textSignMark");
  // The mark is cleared only when both controls exist, as ShowMark requires.
  if (picture != nullptr && text != nullptr) {
    picture->SetBkImage(u"");
    text->SetText(u"");
  }
  for (const char16_t* label : kDetailLabels) SetLabel(label, u"");
  ShowVerdict(nullptr);
}

void CDlgSignature::Notify(const dui::Notification& msg) {
  if (msg.type == "itemselect") {
    if (msg.senderName == u"signlist") ShowSelectedSeal();
    return;
  }
  if (msg.type != "click") return;
  // Any of these three buttons closes the dialog.
  if (msg.senderName == u"btnClose" || msg.senderName == u"btnSignOk" || msg.senderName == u"btnCancle") {
    Close(1);
  } else if (msg.senderName == u"signzs") {
    // With no seals, the user is told so. Without a selection, the certificate button does
    // nothing.
    if (actions_.Empty()) {
      alert_(kNoSealText);
    } else if (!selectedName_.empty()) {
      actions_.ViewSealCertificate(selectedName_);
    }
  } else if (msg.senderName == u"signrevoke") {
    Revoke();
  }
}

void CDlgSignature::Revoke() {
  if (actions_.Empty()) {
    alert_(kNoSealText);
    return;
  }
  if (selectedName_.empty()) return;
  const std::u16string name = selectedName_;
  // A nonzero result from RevokeSeal leaves the record, the list and the counters as they were.
  if (actions_.RevokeSeal(name) != 0) return;

  // The record is read before RemoveRecord, because its validity decides whether the valid count
  // drops.
  const auto record = actions_.FindRecord(name);
  const bool wasValid = record && ReadSealDetails(*record).valid;
  actions_.RemoveRecord(name);

  dui::ListControl* list = dui::AsList(FindControl(u"signlist"));
  if (list != nullptr && selectedIndex_ >= 0) {
    // Removing the row moves the selection to a neighbour, which then shows its own details.
    if (list->RemoveAt(static_cast<size_t>(selectedIndex_))) {
      selectedIndex_ = list->GetCurSel();
      // -1 means the list is now empty, so the details are blanked and no name stays remembered.
      if (selectedIndex_ == -1) {
        ClearDetails();
        selectedName_.clear();
      }
    }
  }
  // Total 3 and valid 2: revoking a valid seal gives 2 total, 1 valid and 1 invalid. Revoking an
  // invalid one keeps valid at 2, which min caps at the new total of 2, so invalid becomes 0. A
  // total of 0 stays 0.
  const int newTotal = std::max(total_ - 1, 0);
  int newValid = 0;
  if (valid_ > 0) newValid = wasValid ? valid_ - 1 : valid_;
  newValid = std::min(newValid, newTotal);
  SetTotal(newTotal);
  SetValid(newValid);
  SetInvalid(newTotal - newValid);
}

// Enter and Escape close the dialog, as in the about dialog.
long CDlgSignature::MessageHandler(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  return CloseOnEnterOrEscape(message, wParam, lParam, handled);
}

}  // namespace ui
