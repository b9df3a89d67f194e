// VerifyCommand: lists the drawing's seals, verifies them and runs the verification dialog,
// whose certificate and revoke buttons come back here through SealDialogActions.
#include <json/json.h>

#include "host/runtime/editor.h"
#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"
#include "storage/records/seal_dictionary.h"
#include "ui/dlg_signature.h"
#include "workflows/commands.h"
#include "workflows/revoke_workflow.h"
#include "workflows/sign_log.h"
#include "workflows/verification_report.h"
#include "workflows/verify_workflow.h"
#include "workflows/workflow_state.h"

namespace workflows {
namespace {

// The verification dialog's view of VerifiedSeals and its two actions.
class SealDialogActions : public ui::ISealDialogActions {
 public:
  bool Empty() const override { return VerifiedSeals.empty(); }
  std::optional<std::vector<uint8_t>> FindRecord(std::u16string_view name) const override {
    auto found = VerifiedSeals.find(std::u16string(name));
    if (found == VerifiedSeals.end()) return std::nullopt;
    return found->second.record;
  }
  void RemoveRecord(std::u16string_view name) override { VerifiedSeals.erase(std::u16string(name)); }
  void ViewSealCertificate(std::u16string_view name) override { workflows::ViewSealCertificate(name); }
  int RevokeSeal(std::u16string_view name) override { return workflows::RevokeSeal(name); }
};

std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8Lossy(text); }

}  // namespace

std::string VerificationReportJson() {
  Json::Value seals(Json::arrayValue);
  for (const std::u16string& name : LastVerifiedNames) {
    auto found = VerifiedSeals.find(name);
    if (found == VerifiedSeals.end()) continue;
    const VerifiedSeal& seal = found->second;
    const ui::SealDetails details = ui::ReadSealDetails(seal.record);
    storage::SealRecord record(storage::kCurrentLayout);
    std::copy(seal.record.begin(), seal.record.begin() + storage::kSealRecordSize, record.mutableBytes().begin());
    Json::Value item;
    item["name"] = Utf8(name);
    item["valid"] = seal.valid();
    item["signName"] = Utf8(details.signName);
    item["signType"] = Utf8(details.signType);
    item["signCode"] = Utf8(details.signCode);
    item["company"] = Utf8(details.company);
    item["creditCode"] = Utf8(details.creditCode);
    item["validFrom"] = Utf8(details.validFrom);
    item["validTo"] = Utf8(details.validTo);
    item["signTime"] = Utf8(LogTimeText(details.signtime));
    item["signerHolder"] = Utf8(seal.facts.signerHolder);
    item["signerSerial"] = Utf8(seal.facts.signerSerial);
    item["timeStamp"] = Utf8(seal.facts.timeStamp);
    item["version"] = Utf8(details.version);
    Json::Value layers(Json::arrayValue);
    const std::u16string joined = record.protectedLayers();
    std::size_t start = 0;
    while (!joined.empty()) {
      const std::size_t colon = joined.find(u':', start);
      layers.append(Utf8(joined.substr(start, colon - start)));
      if (colon == std::u16string::npos) break;
      start = colon + 1;
    }
    item["layers"] = layers;
    item["reason"] = Utf8(FailureText(seal.facts));
    seals.append(item);
  }
  Json::Value root;
  root["seals"] = seals;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, root);
}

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
