// LoadSealInfo, GetRenewInfo and GetSealRecord: which seal belongs to the current certificate,
// where its data come from, whether it may be used in this application, and the seal texts
// handed to the sign command.
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/status.h"
#include "sealservice/cert_facts.h"
#include "sealservice/seal_source.h"
#include "sealservice/seal_types.h"
#include "sealservice/sign_vemo.h"

namespace sealservice {
namespace {

constexpr char16_t kSealStateCaption[] = u"印章状态";
constexpr char16_t kSealAbnormalCaption[] = u"电子印章状态异常";
constexpr uint32_t kMergeBufferSize = 8192;

// A narrow text of a fixed-size record field, which need not be zero-terminated.
std::u16string FieldText(const char* field, size_t capacity) {
  // strnlen stops at the field's capacity, so a field filled to its end without a terminator gives
  // exactly capacity characters and nothing beyond the field is read.
  return platform::AnsiToWide(std::string(field, ::strnlen(field, capacity)));
}

}  // namespace

// Asks the key twice: first with no buffer to learn the size, then into a buffer of that size. A
// non-zero answer from the key is passed through, an empty slot gives kNoSealData, and a second
// size above the buffer gives kSlotCorrupt; on each failure data ends empty.
int CSignVEMO::ReadSealData(std::vector<unsigned char>& data) {
  data.clear();
  if (!keyOperator_) return softkey::kNoSealData;
  uint32_t size = 0;
  const int asked = keyOperator_->GetSealData(currentIndex_, nullptr, &size);
  if (asked != 0) return asked;
  if (size == 0) return softkey::kNoSealData;
  data.assign(size, 0);
  const int read = keyOperator_->GetSealData(currentIndex_, data.data(), &size);
  if (read != 0 || size > data.size()) {
    data.clear();
    return read != 0 ? read : softkey::kSlotCorrupt;
  }
  // The key may report fewer bytes on the second call; the buffer is cut to that length.
  data.resize(size);
  return 0;
}

// Sets the certificate fields that the later steps read: ReadSealOnKey needs certAlgorithmOid_,
// and UsePlatformAddresses and SealTypeCode need keyType_. The validity bounds go back to
// LoadSealInfo for its final check.
bool CSignVEMO::ReadCertificateFacts(int64_t& validFrom, int64_t& validTo) {
  CertParserPtr parser = ParseCert(GetCertificate());
  if (!parser) return false;
  keyType_ = GetKeyType();
  keyId_ = KeyIdentifier(*parser, keyType_);
  certSerial_ = parser->GetSerialNumber();
  certHolder_ = parser->GetHolderName();
  // The unit starts as the certificate holder; MergePlatformView may replace it with the
  // platform's UnitName.
  unitName_ = certHolder_;
  // The credit code comes only from the platform; one left from an earlier certificate's
  // session must not end up in this seal's record.
  creditCode_.clear();
  validFrom = parser->GetValidFrom();
  validTo = parser->GetValidTo();
  certValidFrom_ = CertTimeText(validFrom);
  certValidTo_ = CertTimeText(validTo);
  certAlgorithmOid_ = parser->GetSignatureAlgorithmOid();
  return true;
}

// Only a damaged slot is an error. With no key, or no seal on it, source stays
// kSealFromCloudByCert and the texts stay empty, so the seal is fetched from the cloud by
// certificate.
int CSignVEMO::ReadSealOnKey(int& source, SealTexts& texts) {
  source = kSealFromCloudByCert;
  if (!keyOperator_) return kSignOk;
  if (certAlgorithmOid_ == kSm2Oid) {
    std::vector<unsigned char> data;
    const int read = ReadSealData(data);
    if (read == softkey::kSlotCorrupt) return ReportDamagedSlot();
    if (read != 0) return kSignOk;  // no seal on the key: the cloud has it
    tagStampInfoC info{};
    if (SESealParse_SESealDataASN(data.data(), static_cast<uint32_t>(data.size()), &info) < 0)
      return ReportDamagedSlot();
    source = SealSourceOfPlatformCode(std::string(info.platformCode, ::strnlen(info.platformCode, sizeof info.platformCode)));
    texts.name = FieldText(info.name, sizeof info.name);
    texts.typeName = FieldText(info.type, sizeof info.type);
    texts.code = FieldText(info.code, sizeof info.code);
    return kSignOk;
  }
  SealPictureRecord record{};
  const int read = keyOperator_->GetSealPicture(currentIndex_, &record);
  // The picture call reports a damaged slot as the negated code, unlike ReadSealData's positive
  // one.
  if (read == -static_cast<int>(softkey::kSlotCorrupt)) return ReportDamagedSlot();
  // A record whose seal name is empty counts as no seal on the key.
  if (read >= 0 && record.sealName[0] != 0) {
    source = kSealOnKey;
    texts.name = FieldText(record.sealName, sizeof record.sealName);
    texts.typeName = FieldText(record.sealTypeName, sizeof record.sealTypeName);
    texts.code = FieldText(record.sealCode, sizeof record.sealCode);
  }
  return kSignOk;
}

// Needs keyType_ from ReadCertificateFacts: skf_kfx keys use the KFX base and log addresses, every
// other kind the CY base and general log addresses.
void CSignVEMO::UsePlatformAddresses() {
  // Platform seals are looked up at the platform's own addresses, which differ by key kind.
  const CProfileConfig& config = environment_->Config();
  const std::u16string base = keyType_ == kKeySkfKfx ? config.GetServerKFXUrl() : config.GetServerCYUrl();
  const std::u16string log = keyType_ == kKeySkfKfx ? config.GetServerKFXLogUrl() : config.GetServerLogUrl();
  cloud::SetServerUrls(cloudClient_.get(), base.c_str(), log.c_str());
}

// Sends the seal and certificate identity to the platform and folds its reply into the service's
// texts. The texts go in as LoadSealInfo set them and change only where the reply gives non-empty
// values; signApp receives the reply's SignApp.
int CSignVEMO::MergePlatformView(std::string& signApp) {
  std::vector<char> reply(kMergeBufferSize, 0);
  uint32_t length = kMergeBufferSize;
  const int merged = cloudClient_ ? cloud::QuerySealMerge(cloudClient_.get(), sealSource_, sealName_.c_str(),
                                                         sealCode_.c_str(), keyId_.c_str(), certSerial_.c_str(),
                                                         reply.data(), &length)
                                  : cloud::kStampBadArgument;
  if (merged != 0) return merged;
  SealTexts texts{sealName_, sealTypeName_, sealCode_, unitName_, creditCode_};
  // The reported length is clamped to the 8192-byte buffer before the reply is read.
  signApp = ApplyPlatformReply(std::string_view(reply.data(), length < reply.size() ? length : reply.size()), texts);
  sealName_ = std::move(texts.name);
  sealTypeName_ = std::move(texts.typeName);
  sealCode_ = std::move(texts.code);
  unitName_ = std::move(texts.unit);
  creditCode_ = std::move(texts.credit);
  return 0;
}

// Runs in a fixed order: certificate facts, the key's seal, the effective source and addresses,
// the deployment check, the platform merge, the CAD permission, and last the certificate's
// validity. Each refusal shows a message; an unparsable certificate returns kCertUnparsable, a
// damaged slot whatever ReportDamagedSlot returns, the rest kSignFailed.
int CSignVEMO::LoadSealInfo() {
  int64_t validFrom = 0, validTo = 0;
  if (!ReadCertificateFacts(validFrom, validTo)) {
    ShowMessage(u"证书解析失败", kSealStateCaption);
    return kCertUnparsable;
  }
  int source = kSealFromCloudByCert;
  SealTexts onKey;
  if (const int read = ReadSealOnKey(source, onKey); read != kSignOk) return read;
  const bool saas = ClientTypeIsSaas();
  // Example: an skf_kfx key outside SaaS becomes a platform seal even when the key gave
  // kSealOnKey.
  source = EffectiveSealSource(source, keyType_, saas);
  if (source == kSealOnPlatform && cloudClient_) UsePlatformAddresses();
  // What the key and the certificate say stands until the platform answers.
  sealSource_ = source;
  sealName_ = onKey.name;
  sealTypeName_ = onKey.typeName;
  sealCode_ = onKey.code;

  if (!DeploymentServesSource(sealSource_, saas)) {
    constexpr char16_t kCaption[] = u"不支持的UKey类型，请联系客服获取帮助";
    const std::u16string error = LastCloudError();
    // The cloud's own last error is shown when it has one; otherwise the caption text is shown as
    // the message too.
    ShowMessage(error.empty() ? std::u16string(kCaption) : error, kCaption);
    return kSignFailed;
  }
  std::string signApp;
  // The merge runs for every source, seals read from the key included, so the platform can replace
  // their texts as well.
  if (MergePlatformView(signApp) != 0) {
    ShowMessage(LastCloudError(), kSealAbnormalCaption);
    return kSignFailed;
  }
  if (!PermitsCadSigning(signApp)) {
    ShowMessage(u"尊敬的客户，很抱歉你的电子印章没有CAD签章权限！", kSealAbnormalCaption);
    return kSignFailed;
  }
  // The key's own clock decides, the computer's when the key has none.
  int64_t now = keyOperator_ ? keyOperator_->GetKeyTime() : 0;
  if (now == 0) now = environment_->Now();
  if (!CertValidAt(validFrom, validTo, now)) {
    ShowMessage(u"签章人证书无效", kSealStateCaption);
    return kSignFailed;
  }
  return kSignOk;
}

// Always returns kSignOk: a failed query only shows a message and leaves out unchanged.
int CSignVEMO::GetRenewInfo(std::u16string& out) {
  char16_t* warning = nullptr;
  const int result = cloudClient_ ? cloud::QueryExpiryWarning(cloudClient_.get(), sealSource_, sealCode_.c_str(),
                                                              keyId_.c_str(), certSerial_.c_str(), &warning)
                                  : cloud::kStampBadArgument;
  if (result != 0) {
    ShowMessage(LastCloudError(), u"查询续期错误");
  } else {
    out = warning != nullptr ? std::u16string(warning) : std::u16string();
  }
  // Called on both paths, whether or not the query succeeded.
  cloud::FreeClientText(&warning);
  return kSignOk;
}

// Joins eleven fields with '@' in a fixed order: code, type code, picture type, picture state,
// source, name, type name, unit, credit code, and the certificate's validity start and end. A
// handwritten signature first overwrites the type name and code; otherwise the type code is looked
// up again from the type name.
int CSignVEMO::GetSealRecord(std::u16string& out, bool handwritten) {
  if (handwritten) {
    sealTypeName_ = kHandwrittenTypeName;
    sealTypeCode_ = kHandwrittenTypeCode;
  } else {
    sealTypeCode_ = SealTypeCode(sealTypeName_, keyType_);
  }
  // Numbers are spelled in plain decimal, so code C, type code 4, picture type P and state 2 begin
  // the record as "C@4@P@2@".
  const auto number = [](int value) { return platform::AnsiToWide(std::to_string(value)); };
  out = sealCode_ + u"@" + number(sealTypeCode_) + u"@" + pictureType_ + u"@" + number(pictureState_) + u"@" +
        number(sealSource_) + u"@" + sealName_ + u"@" + sealTypeName_ + u"@" + unitName_ + u"@" + creditCode_ +
        u"@" + certValidFrom_ + u"@" + certValidTo_;
  return kSignOk;
}

}  // namespace sealservice
