// SignData and VerifyData: the key device signs the drawing's digest text, and a stored
// signature is checked by the verification server (keys of kind "gass"), the SM2 verifier or
// the signed-data verifier.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/runtime/editor.h"
#include "platform/os/codepage.h"
#include "platform/softkey/seal_verify.h"
#include "sealservice/cert_facts.h"
#include "sealservice/sign_vemo.h"
#include "support/helpers.h"

namespace sealservice {
namespace {

constexpr char16_t kVerifyFailed[] = u"验证印章签名失败！";
// The signed-data verifier's code for a signer whose certificate was not valid at the signing
// time (seal_verify.h).
constexpr int kCmsCertNotValidAtSigning = 4;

// The SM2 verifier's reasons by code.
std::u16string Sm2Reason(int code) {
  switch (code) {
    case -1: return u"电子签章数据不合规！";
    case -2: return u"签章人证书无效！";
    case -3: return u"原文杂凑不一致！";
    case -4: return u"电子印章无效！";
    case -5: return u"电子签章签名值不正确！";
    default: return kVerifyFailed;
  }
}

struct ResultRelease {
  void operator()(IResultX* result) const { result->Release(1); }
};

// The CMS verifier's reason for a signer whose certificate was not valid at the signing time.
std::u16string CertTimeReason(const std::string& trustReason) {
  if (trustReason == "not-yet-valid") return u"签章人证书在签章时尚未生效！";
  return u"签章人证书在签章时已过期！";
}

// Empties what VerifyData fills about the signer's trust, the time and the bound seal.
void ClearTrustFacts(VerifyRecord& record) {
  record.signerTrusted = 0;
  record.trustReason.clear();
  record.trustText.clear();
  record.signerChain.clear();
  record.signedTime = 0;
  record.timeSource = 0;
  record.timeStampAuthority.clear();
  record.sealPresent = 0;
  record.sealName.clear();
  record.sealType.clear();
  record.sealValidFrom = 0;
  record.sealValidTo = 0;
}

// What the verifier found out about the signer, its time and its seal, proven or not.
void CopyTrustFacts(IResultX& verdict, VerifyRecord& record) {
  record.signerTrusted = verdict.IsSignerTrusted();
  record.trustReason = verdict.GetTrustReason();
  record.trustText = verdict.GetTrustText();
  record.signerChain = verdict.GetSignerChain();
  record.signedTime = verdict.GetSignedTime();
  record.timeSource = verdict.GetTimeSource();
  record.timeStampAuthority = verdict.GetTimeStampAuthority();
  record.sealPresent = verdict.HasSeal();
  record.sealName = verdict.GetSealName();
  record.sealType = verdict.GetSealType();
  record.sealValidFrom = verdict.GetSealValidFrom();
  record.sealValidTo = verdict.GetSealValidTo();
}

}  // namespace

void CSignVEMO::HandTrustAnchorsToKeyLibrary() {
  std::u16string path = environment_->Config().GetTrustAnchorPath();
  if (!path.empty() && path.front() != u'/' && path.front() != u'\\' &&
      !(path.size() > 1 && path[1] == u':')) {
    path = environment_->ModuleFolder() + path;  // relative to the module's folder
  }
  SetTrustAnchors(platform::Utf16ToUtf8Lossy(path).c_str());
}

int CSignVEMO::SignData(int, const char* data, uint32_t length, unsigned char* out1, uint32_t* out2, int) {
  CertParserPtr parser = keyOperator_ ? ParseCert(keyOperator_->GetCert(currentIndex_)) : nullptr;
  if (!parser) {
    ShowMessage(u"获取印章图片证书解析失败", u"错误");
    return kCertUnparsable;
  }
  const std::u16string oid = parser->GetSignatureAlgorithmOid();
  parser.reset();
  const CProfileConfig& config = environment_->Config();
  const std::string signUrl = platform::WideToAnsi(config.GetServerSignUrl());
  const bool timeStampOn = config.GetTsaEnable() != 0;
  const std::u16string tsaUrl = config.GetTsaUrl();
  keyOperator_->SetTimestampEnabled(timeStampOn ? 1 : 0);
  if (timeStampOn) {
    // The profile is read afresh: the server of this signature is the one configured now.
    const std::u16string user = config.GetTsaUser();
    const std::u16string password = config.GetTsaPsw();
    keyOperator_->SetTimestampServer(tsaUrl.c_str(), user.c_str(), password.c_str());
    if (tsaUrl.empty()) {
      ShowMessage(u"时间戳功能已开启，但未配置时间戳服务器地址（配置文件 [TSA] 节的 Url），本次签章将不使用时间戳。",
                  u"提示", HOST_MB_OK | HOST_MB_ICONWARNING);
    }
  }

  int result = kSignFailed;
  if (oid != kSm2Oid) {
    result = keyOperator_->Sign(currentIndex_, data, length, 1, out1, out2);
  } else {
    std::vector<char> error(2048, 0);
    int errorSize = static_cast<int>(error.size());
    result = keyOperator_->SignSm2(currentIndex_, data, length, signUrl.c_str(), out1, out2, error.data(), &errorSize);
  }
  // The signature is made without a time stamp; whatever the algorithm, the user decides.
  if (result == kTimestampServerFailed) {
    const int answer = ShowMessage(u"时间戳服务器出现异常，本次签章将不使用时间戳功能，是否继续？", u"提示",
                                   HOST_MB_OKCANCEL | HOST_MB_ICONQUESTION);
    if (answer == HOST_IDOK) result = kSignOk;
  }
  return result;
}

int CSignVEMO::VerifyData(VerifyRecord& record, int, const char* data, uint32_t dataLength,
                          const unsigned char* signature, uint32_t signatureLength, int flag) {
  int result = kSignFailed;
  record.detail = 0;
  record.signerCertificate.clear();
  record.timeStampText.clear();
  ClearTrustFacts(record);
  bool hasTimeStamp = false;
  int64_t timeStampTime = 0;

  if (record.keyType == kKeyGass) {
    const std::string url = platform::WideToAnsi(environment_->Config().GetServerSignUrl());
    auto reply = std::make_unique<ServerVerifyResult>();
    result = keyOperator_ ? keyOperator_->VerifyOnServer(url.c_str(), data, dataLength, signature, signatureLength,
                                                         reply.get())
                          : kSignFailed;
    if (result == 0) {
      const auto text = [](const char* field, size_t capacity) {
        return platform::AnsiToWide(std::string(field, ::strnlen(field, capacity)));
      };
      record.detail = reply->flag;
      record.signerCertificate = text(reply->certificate, sizeof reply->certificate);
      record.timeStampText = text(reply->timeStampText, sizeof reply->timeStampText);
      hasTimeStamp = !record.timeStampText.empty();
      timeStampTime = reply->timeStampTime;
      record.errorText = text(reply->message, sizeof reply->message);
      // The server answered, but only its flag says whether the signature holds: a refused
      // signature must not count as valid.
      if (reply->flag != 1) {
        if (record.errorText.empty()) record.errorText = kVerifyFailed;
        result = kSignFailed;
      }
    } else {
      record.errorText = kVerifyFailed;
    }
    // The server vouches for the signature; the signer's certificate is not judged here.
    record.trustReason = "not-checked";
    record.trustText = u"签名由验证服务器检查，签章人证书是否可信未在本机检查";
    if (!record.signerCertificate.empty()) record.signerChain.push_back(record.signerCertificate);
  } else {
    HandTrustAnchorsToKeyLibrary();
    IResultX* raw = nullptr;
    if (record.algorithmOid == kSm2Oid) {
      result = GetSMSignVerifyResult(data, dataLength, signature, signatureLength, &raw);
      if (result != 0) record.errorText = Sm2Reason(result);
    } else {
      result = ICryptoX_VerifySignedData(data, dataLength, signature, signatureLength, flag, &raw);
      if (result != 0) record.errorText = kVerifyFailed;
    }
    std::unique_ptr<IResultX, ResultRelease> verdict(raw);
    if (verdict) {
      // Also for a refused signature: the report can still name whom it claims as signer.
      CopyTrustFacts(*verdict, record);
      if (result != 0) record.signerCertificate = verdict->GetSignerCertificate();
      if (result == kCmsCertNotValidAtSigning && record.algorithmOid != kSm2Oid) {
        record.errorText = CertTimeReason(record.trustReason);
      }
    } else {
      record.trustReason = "not-checked";
      record.trustText = u"签名无法解析，签章人无从检查";
    }
    if (result == 0 && verdict) {
      verdict->Prepare(0);
      record.detail = verdict->GetDetail();
      record.signerCertificate = verdict->GetSignerCertificate();
      record.timeStampText = verdict->GetTimeStampText();
      hasTimeStamp = verdict->HasTimeStamp();
      timeStampTime = verdict->GetTimeStampTime();
    } else if (result == 0) {
      record.errorText = kVerifyFailed;
      result = kSignFailed;
    }
  }

  if (result != 0) {
    record.valid = 0;
    return result;
  }
  record.valid = 1;
  const std::u16string timeText = hasTimeStamp ? formatSlashTime(timeStampTime, true) : std::u16string();

  CertParserPtr signer = ParseCert(record.signerCertificate);
  if (!signer) {
    record.errorText = u"证书解析失败！";
    record.valid = 0;
    return kSignFailed;
  }
  keyId_ = KeyIdentifier(*signer, record.keyType);
  if (!record.timeStampText.empty() && !timeText.empty()) {
    record.timeText = u"签章时间：" + timeText + u"\r\n";
  } else {
    record.timeText = u"未使用时间戳！\r\n";
  }
  return kSignOk;
}

}  // namespace sealservice
