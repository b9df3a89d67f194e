// LoadSealInfo, GetRenewInfo and GetSealRecord: which seal belongs to the current certificate,
// where its data come from, whether it may be used in this application, and the seal texts
// handed to the sign command.
#include <json/json.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/status.h"
#include "sealservice/cert_facts.h"
#include "sealservice/seal_types.h"
#include "sealservice/sign_vemo.h"

namespace sealservice {
namespace {

constexpr char16_t kSealStateCaption[] = u"印章状态";
constexpr char16_t kSealAbnormalCaption[] = u"电子印章状态异常";
constexpr uint32_t kMergeBufferSize = 8192;

// A narrow text of a fixed-size record field, which need not be zero-terminated.
std::u16string FieldText(const char* field, size_t capacity) {
  return platform::AnsiToWide(std::string(field, ::strnlen(field, capacity)));
}

// A member of the platform's reply as text: a text as it is, a number or a truth value as
// its decimal (or "true"/"false") spelling, anything else (absent, null, array, object) as
// no text. The platform sends some codes and the application list as numbers.
std::string JsonMemberText(const Json::Value& root, const char* member) {
  const Json::Value& value = root[member];
  if (value.isString() || value.isNumeric() || value.isBool()) return value.asString();
  return {};
}

std::u16string JsonText(const Json::Value& root, const char* member) {
  return platform::AnsiToWide(JsonMemberText(root, member));
}

}  // namespace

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
  data.resize(size);
  return 0;
}

int CSignVEMO::LoadSealInfo() {
  // The certificate's facts.
  CertParserPtr parser = ParseCert(GetCertificate());
  if (!parser) {
    ShowMessage(u"证书解析失败", kSealStateCaption);
    return kCertUnparsable;
  }
  keyType_ = GetKeyType();
  keyId_ = KeyIdentifier(*parser, keyType_);
  certSerial_ = parser->GetSerialNumber();
  certHolder_ = parser->GetHolderName();
  unitName_ = certHolder_;
  // The credit code comes only from the platform; one left from an earlier certificate's
  // session must not end up in this seal's record.
  creditCode_.clear();
  const int64_t validFrom = parser->GetValidFrom();
  const int64_t validTo = parser->GetValidTo();
  certValidFrom_ = CertTimeText(validFrom);
  certValidTo_ = CertTimeText(validTo);
  certAlgorithmOid_ = parser->GetSignatureAlgorithmOid();
  parser.reset();

  // The seal held on the key, if any.
  int source = kSealFromCloudByCert;
  std::u16string name, typeName, code;
  if (keyOperator_ && certAlgorithmOid_ == kSm2Oid) {
    std::vector<unsigned char> data;
    const int read = ReadSealData(data);
    if (read == softkey::kSlotCorrupt) return ReportDamagedSlot();
    if (read == 0) {
      tagStampInfoC info{};
      if (SESealParse_SESealDataASN(data.data(), static_cast<uint32_t>(data.size()), &info) < 0) {
        return ReportDamagedSlot();
      }
      const std::string platformCode(info.platformCode, ::strnlen(info.platformCode, sizeof info.platformCode));
      source = platformCode.empty() || platformCode == "000000" ? kSealOnKey : kSealOnPlatform;
      name = FieldText(info.name, sizeof info.name);
      typeName = FieldText(info.type, sizeof info.type);
      code = FieldText(info.code, sizeof info.code);
    }
  } else if (keyOperator_) {
    SealPictureRecord record{};
    const int read = keyOperator_->GetSealPicture(currentIndex_, &record);
    if (read == -static_cast<int>(softkey::kSlotCorrupt)) return ReportDamagedSlot();
    if (read >= 0 && record.sealName[0] != 0) {
      source = kSealOnKey;
      name = FieldText(record.sealName, sizeof record.sealName);
      typeName = FieldText(record.sealTypeName, sizeof record.sealTypeName);
      code = FieldText(record.sealCode, sizeof record.sealCode);
    }
  }
  const bool saas = ClientTypeIsSaas();
  // Keys of kind "skf_kfx" are always registered on the platform outside the SaaS
  // deployment, and platform seals are looked up at the platform's own addresses.
  if (keyType_ == kKeySkfKfx && !saas) source = kSealOnPlatform;
  if (source == kSealOnPlatform && cloudClient_) {
    const CProfileConfig& config = environment_->Config();
    const std::u16string base = keyType_ == kKeySkfKfx ? config.GetServerKFXUrl() : config.GetServerCYUrl();
    const std::u16string log = keyType_ == kKeySkfKfx ? config.GetServerKFXLogUrl() : config.GetServerLogUrl();
    cloud::SetServerUrls(cloudClient_.get(), base.c_str(), log.c_str());
  }
  // What the key and the certificate say, before the platform's reply.
  sealSource_ = source;
  sealName_ = name;
  sealTypeName_ = typeName;
  sealCode_ = code;

  // The deployment must support where the seal lives.
  if ((sealSource_ == kSealOnPlatform && saas) || (sealSource_ == kSealOnKey && !saas)) {
    constexpr char16_t kCaption[] = u"不支持的UKey类型，请联系客服获取帮助";
    const std::u16string error = LastCloudError();
    ShowMessage(error.empty() ? std::u16string(kCaption) : error, kCaption);
    return kSignFailed;
  }

  // The platform's view of the seal.
  std::vector<char> reply(kMergeBufferSize, 0);
  uint32_t length = kMergeBufferSize;
  const int merged = cloudClient_ ? cloud::QuerySealMerge(cloudClient_.get(), sealSource_, sealName_.c_str(),
                                                         sealCode_.c_str(), keyId_.c_str(), certSerial_.c_str(),
                                                         reply.data(), &length)
                                  : cloud::kStampBadArgument;
  if (merged != 0) {
    ShowMessage(LastCloudError(), kSealAbnormalCaption);
    return kSignFailed;
  }

  // The platform's texts replace those of the key and the certificate.
  std::string signApp;
  const size_t replySize = length < reply.size() ? length : reply.size();
  Json::Value root;
  Json::Reader reader;
  if (replySize > 0 && reader.parse(reply.data(), reply.data() + replySize, root) && root.isObject()) {
    const std::u16string signName = JsonText(root, "SignName");
    const std::u16string signType = JsonText(root, "SignType");
    const std::u16string signCode = JsonText(root, "SignCode");
    const std::u16string unit = JsonText(root, "UnitName");
    const std::u16string credit = JsonText(root, "CreditCode");
    if (!signName.empty()) sealName_ = signName;
    if (!signType.empty()) sealTypeName_ = signType;
    if (!signCode.empty()) sealCode_ = signCode;
    if (!unit.empty()) unitName_ = unit;
    if (!credit.empty()) creditCode_ = credit;
    signApp = JsonMemberText(root, "SignApp");
  }

  // "4" marks the CAD application among the seal's permitted applications.
  if (signApp.find('4') == std::string::npos) {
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
  cloud::FreeClientText(&warning);
  return kSignOk;
}

int CSignVEMO::GetSealRecord(std::u16string& out, bool handwritten) {
  if (handwritten) {
    sealTypeName_ = kHandwrittenTypeName;
    sealTypeCode_ = kHandwrittenTypeCode;
  } else {
    sealTypeCode_ = SealTypeCode(sealTypeName_, keyType_);
  }
  const auto number = [](int value) { return platform::AnsiToWide(std::to_string(value)); };
  out = sealCode_ + u"@" + number(sealTypeCode_) + u"@" + pictureType_ + u"@" + number(pictureState_) + u"@" +
        number(sealSource_) + u"@" + sealName_ + u"@" + sealTypeName_ + u"@" + unitName_ + u"@" + creditCode_ +
        u"@" + certValidFrom_ + u"@" + certValidTo_;
  return kSignOk;
}

}  // namespace sealservice
