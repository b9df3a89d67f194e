#include "workflows/sign_workflow.h"

#include <cmath>
#include <map>
#include <vector>

#include "host/runtime/editor.h"
#include "integrity/content_stream.h"
#include "integrity/entity_ids.h"
#include "integrity/protected_content.h"
#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"
#include "sealservice/sign_manager.h"
#include "storage/placement/seal_layer.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_record_writer.h"
#include "storage/records/seal_status.h"
#include "storage/records/working_database.h"
#include "ui/dlg_single_page_sign.h"
#include "workflows/commands.h"
#include "workflows/coverage_warning.h"
#include "workflows/pin_device.h"
#include "workflows/seal_extension.h"
#include "workflows/sign_log.h"
#include "workflows/verify_workflow.h"
#include "workflows/workflow_state.h"

namespace workflows {
namespace {

// The seal picture of the session as the storage writes it: the codec object saves its own
// BMP, as the key vendor's image library does.
class PictureObjectWriter : public storage::SealBmpWriter {
 public:
  explicit PictureObjectWriter(CVEMO_Image& image) : image_(image) {}
  bool WriteBmp(const std::string& nativePath) override {
    const std::string ansi = platform::WideToAnsi(platform::Utf8ToUtf16Lossy(nativePath));
    return image_.Save(ansi.c_str(), CVEMO_Image::kFormatBmpPng) == kVemoImageOk;
  }

 private:
  CVEMO_Image& image_;
};

void ErrorBox(const char16_t* text) { hostMessageBox(acedGetAcadFrame(), text, u"Error", HOST_MB_OK); }

// The seals of the drawing that no longer match it; signing over them is allowed, but the
// new seal then covers a drawing that was changed after the older seals were made.
std::vector<std::u16string> BrokenSeals() {
  std::vector<std::u16string> names;
  storage::ListSealDictNames(names);
  std::vector<std::u16string> broken;
  if (names.empty()) return broken;
  std::map<std::u16string, VerifiedSeal> seals;
  VerifyAllSeals(names, seals);
  for (const std::u16string& name : names) {
    const auto found = seals.find(name);
    if (found != seals.end() && !found->second.facts.intact()) broken.push_back(name);
  }
  return broken;
}

std::u16string JoinLayers(const std::vector<std::u16string>& layers) {
  std::u16string joined;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (i > 0) joined += u':';
    joined += layers[i];
  }
  return joined;
}

}  // namespace

bool OpenSigningSession() {
  sealservice::ISign* service = sealservice::SignManager::Instance().Get(1);
  if (service == nullptr) {
    ErrorBox(u"SignManager异常。");
    return false;
  }
  const int count = service->GetCertCount();
  if (count <= 0) {
    ErrorBox(u"未检测到U-Key设备。");
    return false;
  }

  // Every session starts from nothing of the last one: its seal texts, picture and record are
  // not carried into this seal when a step below leaves them unset.
  SealRecordString.clear();
  SealPictureObject.reset();
  CurrentSealRecord = storage::SealRecord(storage::kCurrentLayout);
  const std::u16string device = DeviceIdentity(*service);
  ForgetPinOfAnotherDevice(device);

  ui::CDlgSinglePageSign dialog(u"电子印章-单页签章");
  for (int i = 0; i < count; ++i) {
    std::u16string name;
    if (service->GetCertDisplayName(i, name) != 0) name.clear();
    dialog.AddKey(name, 1, static_cast<uint32_t>(i), true);
  }
  if (!dialog.Create(static_cast<dui::WindowHandle>(acedGetAcadFrame()), u"图层", dui::kDialogStyle)) return false;
  std::vector<std::u16string> layers;
  if (AcDbDatabase* db = storage::FetchWorkingDatabase()) storage::GetLayerNames(db, layers);
  dialog.FillLayers(layers);
  dialog.CenterWindow();
  dialog.ShowModal();
  if (dialog.cancelled()) return false;

  const ui::KeyEntry* entry = dialog.SelectedEntry();
  if (entry == nullptr) return false;
  const std::u16string pin = ui::CDlgSinglePageSign::SavedPin();
  SignLayerList = ui::CDlgSinglePageSign::ProtectedLayers();
  // ":" separates the names in the record's layer list; a name holding one would be read back
  // as two layers, and the seal would be invalid from the start. Refused before the PIN is used.
  for (const std::u16string& layer : SignLayerList) {
    if (layer.find(u':') != std::u16string::npos) {
      acedAlert(kLayerNameColonText);
      return false;
    }
  }

  CurrentSign = sealservice::SignManager::Instance().Get(static_cast<int>(entry->keyType));
  if (CurrentSign == nullptr) {
    ErrorBox(u"SignManager异常。");
    return false;
  }
  CurrentSign->SetProperty(acedGetAcadFrame(), u"Main_HWND");
  CurrentSign->SelectCert(static_cast<int>(entry->index));
  // The record holds the certificate in a field of fixed size; one that does not fit would
  // be cut, and the seal could neither verify nor be revoked. Refused before the PIN is used.
  if (storage::SealRecord probe; !probe.setKeyText(CurrentSign->GetCertificate())) {
    acedAlert(kCertificateTooLongText);
    return false;
  }
  if (CurrentSign->VerifyPin(pin) != 0) {
    ui::CDlgSinglePageSign::ForgetPin();
    return false;
  }
  TiePinToDevice(device);
  if (CurrentSign->LoadSealInfo() != 0) return false;
  if (!SealPictureObject) SealPictureObject = CVEMO_Image::CreateInstance();
  if (CurrentSign->LoadSealPicture(*SealPictureObject) != 0) return false;
  if (CurrentSign->GetSealRecord(SealRecordString, false) == 0) return true;
  ErrorBox(u"取电子印章信息出错。");
  return false;
}

void SignAtRectangle(const AcGePoint3d& first, const AcGePoint3d& corner, std::u16string_view name) {
  if (storage::SealRecordExists(name)) {
    acedAlert(kNameTakenText);
    return;
  }
  // The layer text goes into a fixed field; a selection that does not fit is refused here,
  // before anything is collected or stored, instead of being cut (a cut list would protect
  // fewer layers than the user chose, and verification would read a different list).
  const std::u16string joined = JoinLayers(SignLayerList);
  storage::SealRecord probe;
  if (!probe.setProtectedLayers(joined)) {
    acedAlert(kLayersTooLongText);
    return;
  }
  CDwgDatabaseUtil::ClearOriginList();
  const AcDbObjectIdArray entities =
      CDwgDatabaseUtil::GetProtectedEntityIds(storage::FetchWorkingDatabase(), SignLayerList, true);
  WarnWhenNothingIsCovered(entities);
  CurrentSealRecord.setProtectedLayers(joined);
  SignAndStore(entities, first, corner, name, CurrentSealRecord);
}

void SignAndStore(const AcDbObjectIdArray& entities, const AcGePoint3d& first, const AcGePoint3d& corner,
                  std::u16string_view name, storage::SealRecord& record) {
  if (CurrentSign == nullptr) {
    acedAlert(kNoServiceText);
    return;
  }
  integrity::ContentStream stream;
  if (!GetProtectedContent(entities, stream)) stream.Raw("empty");
  const std::string content(stream.ContentText());
  const integrity::ContentDigest digest = integrity::DigestContent(content);
  record.setDigest(digest);

  std::vector<unsigned char> signature(storage::kMaxSignatureLength, 0);
  uint32_t signatureLength = static_cast<uint32_t>(signature.size());
  const int signResult = CurrentSign->SignData(0, content.c_str(), static_cast<uint32_t>(content.size()),
                                            signature.data(), &signatureLength, 0);
  // 8888: the time-stamp server failed and the user chose not to sign without a time stamp;
  // the service has already said so.
  if (signResult == sealservice::kTimestampServerFailed) return;
  if (signResult != 0) {
    acedAlert(kSignRefusedText);
    return;
  }
  if (signatureLength > signature.size()) signatureLength = static_cast<uint32_t>(signature.size());
  record.setKeyValue(static_cast<uint32_t>(CurrentSign->GetKeyType()));

  std::unique_ptr<PictureObjectWriter> picture;
  if (SealPictureObject) picture = std::make_unique<PictureObjectWriter>(*SealPictureObject);
  const std::u16string keyText = CurrentSign->GetCertificate();
  storage::SealRecordInput input;
  input.insertionPoint = first;
  input.secondPoint = corner;
  input.name = name;
  input.sealInfo = SealRecordString;
  input.keyText = keyText;
  input.signature = std::span<const std::uint8_t>(signature.data(), signatureLength);
  input.picture = picture.get();
  sealservice::ISign& signer = *CurrentSign;
  input.beforeSave = [&](AcDbDatabase* db, const storage::SealRecord& stored) {
    if (!AddContentExtension(db, name, stored, SignLayerList, signer)) acutPrintf(kExtensionFailedText);
  };
  // A seal that was not stored, or a drawing that was not saved, is no success to report.
  if (storage::WriteSealRecord(input, record) != 0) {
    acedAlert(kStoreFailedText);
    return;
  }

  sealservice::SignLogRecord log;
  log.guid = LogGuidText(record.signTime());
  log.sealSource = CurrentSign->GetSealSource();
  log.oid = CurrentSign->GetKeyId();
  log.esealCode = CurrentSign->GetSealCode();
  log.keySn = CurrentSign->GetCertSerial();
  log.operateType = 1;
  log.signType = 1;
  log.signMode = 0;
  log.signetDocument = CurrentDocumentName();
  log.signetDocumentSize = platform::Utf8ToUtf16Lossy(std::to_string(content.size()));
  log.abstractAfter = DigestHead(digest);
  log.abstractBefore = log.abstractAfter;
  log.signTime = LogTimeText(record.signTime());
  log.clientAppType = 6;
  log.clientAppVersion = u"v1.3.1";
  log.clientDocEnv = u"AutoCAD 2014";
  log.flag = 1;
  log.resultText = u"成功";
  SendLogIfWanted(*CurrentSign, log);
}

}  // namespace workflows

void SignCommand() {
  using namespace workflows;
  // An R12 drawing has no place for seal records; say so before the key session starts.
  AcDbDatabase* db = storage::FetchWorkingDatabase();
  if (db != nullptr && !db->canHoldSeals()) {
    acedAlert(kOldDrawingText);
    return;
  }
  if (const std::vector<std::u16string> broken = BrokenSeals(); !broken.empty()) {
    std::u16string names;
    for (const std::u16string& seal : broken) names += (names.empty() ? u"" : u", ") + seal;
    acutPrintf(kBrokenSealsText, names.c_str());
  }
  if (!OpenSigningSession()) return;
  const std::u16string name = storage::NextFreeSealDictName();
  if (name.empty()) {
    acedAlert(kSealLimitText);
    return;
  }
  acedGetAcadFrame();  // the frame has the keyboard focus whenever a prompt runs in this host
  ads_point first = {0, 0, 0};
  if (acedGetPoint(nullptr, u"请确定签章位置点：", first) != RTNORM) {
    acedAlert(kPointErrorText);
    return;
  }
  ads_point corner = {0, 0, 0};
  if (acedGetCorner(first, u"请确定签章矩形对角点：", corner) != RTNORM) {
    acedAlert(kCornerErrorText);
    return;
  }
  if (first[0] == corner[0] || first[1] == corner[1]) {
    acedAlert(kFlatRectangleText);
    return;
  }
  // The picture is fitted in whole drawing units: a box under one unit either way leaves it
  // without extent.
  if (std::abs(first[0] - corner[0]) < 1 || std::abs(first[1] - corner[1]) < 1) {
    acedAlert(kSmallRectangleText);
    return;
  }
  SignAtRectangle(AcGePoint3d{first[0], first[1], 0}, AcGePoint3d{corner[0], corner[1], 0}, name);
}
