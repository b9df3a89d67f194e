// VerifyCommand: lists the drawing's seals, verifies them and runs the verification dialog,
// whose certificate and revoke buttons come back here through SealDialogActions.
#include "host/runtime/editor.h"
#include "platform/dui/skin_window.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/working_database.h"
#include "ui/dlg_signature.h"
#include "workflows/commands.h"
#include "workflows/revoke_workflow.h"
#include "workflows/seal_extension.h"
#include "workflows/verification_report.h"
#include "workflows/verify_workflow.h"
#include "workflows/workflow_state.h"

namespace workflows {
namespace {

std::u16string Count(std::size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// What changed under a content extension, in a few words for the dialog.
std::u16string ExtensionChangeWords(const ExtensionFacts& extension) {
  if (extension.status != ExtensionStatus::kChanged) return extension.verifierText;
  std::u16string text;
  auto add = [&](const std::u16string& part) { text += (text.empty() ? u"" : u"，") + part; };
  std::size_t added = 0, removed = 0, modified = 0;
  for (const integrity::EntityChange& change : extension.comparison.entities) {
    if (change.kind == integrity::ChangeKind::kAdded) ++added;
    else if (change.kind == integrity::ChangeKind::kRemoved) ++removed;
    else ++modified;
  }
  if (modified > 0) add(Count(modified) + u"个图元被修改");
  if (added > 0) add(Count(added) + u"个图元被添加");
  if (removed > 0) add(Count(removed) + u"个图元被删除");
  if (extension.comparison.pictureChanged) add(u"签章图片被改动");
  if (extension.comparison.recordChanged) add(u"签章记录被改写");
  if (extension.comparison.contextChanged) add(u"受保护图层的属性或所用线型、样式被修改");
  return text;
}

// The dialog's view of one seal's verdicts.
ui::SealVerdictView VerdictView(const VerifyFacts& facts) {
  ui::SealVerdictView view;
  view.integrity = IntegrityCode(facts.integrity);
  view.integrityDetail = facts.verifierText;
  view.recordSigned = facts.extension.status == ExtensionStatus::kIntact;
  // A record that is intact with a content extension that is not: the extension's verdict.
  if (facts.intact() && facts.extension.broken()) {
    view.integrity = ReasonCode(facts);
    view.integrityDetail = ExtensionChangeWords(facts.extension);
  }
  view.signerKnown = facts.signer.known;
  view.signerProven = facts.signer.known && facts.proven();
  view.trusted = facts.signer.trusted;
  view.trustReason = facts.signer.trustReason;
  view.holder = facts.signer.holder;
  view.subject = facts.signer.subject;
  view.issuer = facts.signer.issuer;
  view.serial = facts.signer.serial;
  view.fingerprint = facts.signer.fingerprint;
  view.selfSigned = facts.signer.selfSigned;
  view.timeSource = TimeSourceCode(facts.time.source);
  view.signedTime = facts.time.signedTime;
  view.authority = facts.time.authority;
  view.timeClaimDiffers = facts.time.claimDiffers;
  for (const LayerCoverage& layer : facts.coverage) view.layers.push_back({layer.name, layer.present, layer.entities});
  for (const SealClaims::Difference& difference : facts.claims.differences)
    view.claimDifferences.push_back(difference.field);
  return view;
}

// The verification dialog's view of VerifiedSeals and its two actions.
class SealDialogActions : public ui::ISealDialogActions {
 public:
  bool Empty() const override { return VerifiedSeals.empty(); }
  std::optional<std::vector<uint8_t>> FindRecord(std::u16string_view name) const override {
    auto found = VerifiedSeals.find(std::u16string(name));
    if (found == VerifiedSeals.end()) return std::nullopt;
    return found->second.record;
  }
  std::optional<ui::SealVerdictView> FindVerdict(std::u16string_view name) const override {
    auto found = VerifiedSeals.find(std::u16string(name));
    if (found == VerifiedSeals.end()) return std::nullopt;
    return VerdictView(found->second.facts);
  }
  void RemoveRecord(std::u16string_view name) override { VerifiedSeals.erase(std::u16string(name)); }
  void ViewSealCertificate(std::u16string_view name) override { workflows::ViewSealCertificate(name); }
  int RevokeSeal(std::u16string_view name) override { return workflows::RevokeSeal(name); }
};

}  // namespace

}  // namespace workflows

extern "C" __attribute__((visibility("default"))) const char* ArxVemoCadVerificationReport() {
  static std::string report;
  report = workflows::VerificationReportJson();
  return report.c_str();
}

void VerifyCommand() {
  using namespace workflows;
  std::vector<std::u16string> names;
  storage::ListSealDictNames(names);
  LastVerifiedNames = names;
  LastOrphanExtensions = OrphanExtensions(storage::FetchWorkingDatabase());

  SealDialogActions actions;
  ui::CDlgSignature dialog(u"电子签章-签章验证", actions);
  const bool created =
      dialog.Create(static_cast<dui::WindowHandle>(acedGetAcadFrame()), u"签章验证", dui::kDialogStyle);
  if (created) dialog.CenterWindow();
  // The seals are verified even when the dialog cannot be shown (its failure has been
  // reported), so a program hosting the module can still read the results.
  if (!names.empty()) {
    const int total = static_cast<int>(names.size());
    const int valid = VerifyAllSeals(names, VerifiedSeals);
    if (created) {
      dialog.SetTotal(total);
      dialog.SetValid(valid);
      dialog.SetInvalid(total - valid);
      dialog.FillSeals(names);
    }
  }
  if (created) dialog.ShowModal();
}
