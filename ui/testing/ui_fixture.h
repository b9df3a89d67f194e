// Test helpers for the dialogs: skin archives made from the shipped skins (optionally edited),
// a recorder for message boxes and alerts, a fake of the verify/revoke actions and a builder
// of seal records. Test-only code.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/scripted_frontend.h"
#include "platform/dui/testing/skin_fixture.h"
#include "ui/seal_dialog.h"
#include "ui/seal_dialog_actions.h"

namespace ui::testing {

// The files of ui/skin (name inside the archive -> bytes).
std::map<std::string, std::string> ShippedSkins();

// A temporary skin folder with a Skin.zip of the shipped skins after |edit| changed them.
class SkinFolder {
 public:
  explicit SkinFolder(const std::function<void(std::map<std::string, std::string>&)>& edit = {});
  std::u16string path() const { return folder_.widePath(); }

 private:
  dui::testing::TempSkinFolder folder_;
};

// Removes the element whose name attribute is |name| (a self-closing element) from |xml|.
void RemoveControl(std::string& xml, const std::string& name);

struct Shown {
  std::u16string caption;  // empty for alerts
  std::u16string text;
};

// Collects what the dialogs show; hand Box() and Alert() to a dialog.
class Recorder {
 public:
  MessageBoxFn Box();
  AlertFn Alert();
  std::vector<Shown> shown;
};

// A fixed-size seal record with the given texts and validity flag.
struct RecordFields {
  std::u16string signName = u"合同专用章";
  std::u16string signType = u"单位印章";
  std::u16string signCode = u"1101000000001";
  std::u16string company = u"测试单位";
  std::u16string creditCode = u"91110000000000000X";
  std::u16string validFrom = u"2024/01/01 00:00:00";
  std::u16string validTo = u"2026/01/01 00:00:00";
  std::u16string version = u"v1.3.1";
  int64_t signtime = 1700000000;
  bool valid = true;
  size_t size = 73736;
};
std::vector<uint8_t> MakeRecord(const RecordFields& fields);
void PutText(std::vector<uint8_t>& record, size_t offset, const std::u16string& text);

// The verified seals and the two actions, with every call recorded.
class FakeSealActions : public ISealDialogActions {
 public:
  bool Empty() const override { return records.empty(); }
  std::optional<std::vector<uint8_t>> FindRecord(std::u16string_view name) const override;
  std::optional<SealVerdictView> FindVerdict(std::u16string_view name) const override;
  void RemoveRecord(std::u16string_view name) override { records.erase(std::u16string(name)); }
  void ViewSealCertificate(std::u16string_view name) override { certificatesShown.emplace_back(name); }
  int RevokeSeal(std::u16string_view name) override {
    revoked.emplace_back(name);
    return revokeStatus;
  }

  std::map<std::u16string, std::vector<uint8_t>> records;
  std::map<std::u16string, SealVerdictView> verdicts;  // seals without one show no verdicts
  int revokeStatus = 0;
  std::vector<std::u16string> certificatesShown;
  std::vector<std::u16string> revoked;
};

}  // namespace ui::testing
