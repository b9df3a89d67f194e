// The key session of CSignVEMO: opening the key library and the cloud client, the certificate
// list, the PIN login, the key type, and the operations that only forward to the cloud client.
#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

#include "host/runtime/editor.h"
#include "platform/os/codepage.h"
#include "platform/softkey/status.h"
#include "sealservice/cert_facts.h"
#include "sealservice/sign_vemo.h"
#include "support/helpers.h"

namespace sealservice {
namespace {

constexpr char16_t kPinCaption[] = u"密码错误";
constexpr uint32_t kKeyInfoBufferSize = 2048;

// One "*" per character typed (a surrogate pair is one character), so a user can count what
// was typed without the PIN ever appearing on screen.
std::u16string MaskedPin(const std::u16string& pin) {
  std::u16string mask;
  for (char16_t unit : pin) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) continue;
    mask += u'*';
  }
  return mask;
}

}  // namespace

CSignVEMO::CSignVEMO(std::unique_ptr<ServiceEnvironment> environment)
    : environment_(environment ? std::move(environment) : MakeSystemServiceEnvironment()) {}

CSignVEMO::~CSignVEMO() { Close(); }

bool CSignVEMO::Open() {
  const CProfileConfig& config = environment_->Config();
  IKeyOperator* op = nullptr;
  const std::u16string folder = environment_->ModuleFolder();
  // A hardware token named in the module profile takes the place of the software key device.
  std::u16string tokenModule = config.GetUkeyPkcs11Module();
  if (!tokenModule.empty() && tokenModule.front() != u'/') tokenModule = folder + tokenModule;
  SetTokenModule(platform::Utf16ToUtf8Lossy(tokenModule).c_str(),
                 platform::Utf16ToUtf8Lossy(config.GetUkeyTokenLabel()).c_str());
  if (CreateKeyOpertor(&op, folder.c_str()) == 0) keyOperator_.reset(op);
  if (keyOperator_) {
    const std::u16string url = config.GetTsaUrl();
    const std::u16string user = config.GetTsaUser();
    const std::u16string password = config.GetTsaPsw();
    keyOperator_->SetTimestampServer(url.c_str(), user.c_str(), password.c_str());
  }
  cloudClient_.reset(environment_->CreateClient());
  if (cloudClient_) {
    std::u16string base, log;
    if (ClientTypeIsSaas()) {
      base = config.GetServerSaasUrl();
      log = config.GetServerSaasNewUrl();
    } else {
      base = config.GetServerCYUrl();
      log = config.GetServerLogUrl();
    }
    cloud::SetServerUrls(cloudClient_.get(), base.c_str(), log.c_str());
    // The user's proxy ("NET") when it is switched on; otherwise the environment's.
    ApplyProxy();
  }
  return true;
}

void CSignVEMO::Close() {
  keyOperator_.reset();
  cloudClient_.reset();
}

void CSignVEMO::SetProperty(void* handle, std::u16string name) {
  if (name == u"Main_HWND") ownerWindow_ = handle;
}

int CSignVEMO::GetCertCount() { return keyOperator_ ? keyOperator_->GetCertCount(0) : 0; }

int CSignVEMO::GetCertDisplayName(int index, std::u16string& name) {
  if (!keyOperator_) return kSignFailed;
  CertParserPtr parser = ParseCert(keyOperator_->GetCert(index));
  if (!parser) return kSignFailed;
  name = parser->GetHolderName();
  return kSignOk;
}

int CSignVEMO::SelectCert(int index) {
  if (index < 0 || index >= GetCertCount()) return kSignFailed;
  currentIndex_ = index;
  return kSignOk;
}

int CSignVEMO::VerifyPin(std::u16string pin) {
  // A PIN the code page cannot hold goes to the library as no PIN at all rather than as a
  // different PIN with substituted characters.
  const std::optional<std::string> narrow = platform::EncodeCodePage(pin, platform::AnsiCodePage());
  int retriesLeft = 0;
  int result = -1;
  if (keyOperator_) {
    result = keyOperator_->Login(currentIndex_, narrow ? narrow->c_str() : nullptr, &retriesLeft);
  } else {
    retriesLeft = -1;  // without the key library nothing was checked, so nothing is locked either
  }
  if (result == 0) return kSignOk;
  // A slot whose files are damaged or do not belong together cannot check any PIN; the key
  // library spent no try on it, and "wrong PIN" would send the user guessing.
  if (result == softkey::kSlotCorrupt) return ReportDamagedSlot();
  std::u16string text;
  if (retriesLeft > 0) {
    text = u"密码错误.剩余(锁UKey)次数:" + platform::AnsiToWide(std::to_string(retriesLeft));
    if (retriesLeft <= 2) text += u"\n请仔细核对当前输入:" + MaskedPin(pin);
  } else if (retriesLeft == 0) {
    text = u"此UKey已锁,请联系售后:400-555-0199";
  } else {
    text = u"输入密码有误！";
  }
  ShowMessage(text, kPinCaption, HOST_MB_OK);
  return kSignFailed;
}

int CSignVEMO::ReportDamagedSlot() {
  ShowMessage(u"UKey中此证书的数据已损坏（密钥、证书或印章文件不完整或不匹配），无法使用，请联系管理员重新写入",
              u"错误提示", HOST_MB_OK);
  return kSignFailed;
}

std::string CSignVEMO::ReadKeyTypeText() {
  if (!keyOperator_) return {};
  std::vector<char> buffer(kKeyInfoBufferSize, 0);
  uint32_t size = kKeyInfoBufferSize;
  int result = keyOperator_->GetKeyInfo(currentIndex_, buffer.data(), &size);
  if (result == 1) {
    buffer.assign(size, 0);
    result = keyOperator_->GetKeyInfo(currentIndex_, buffer.data(), &size);
  }
  if (result != 0 || size > buffer.size()) return {};
  Json::Value root;
  Json::Reader reader;
  if (!reader.parse(buffer.data(), buffer.data() + size, root) || !root.isObject()) return {};
  const Json::Value& type = root["keytype"];
  return type.isString() ? type.asString() : std::string();
}

int CSignVEMO::GetKeyType() {
  const std::string type = ReadKeyTypeText();
  if (type == "gass") return kKeyGass;
  if (type == "skf_kfx") return kKeySkfKfx;
  return kKeyStandard;
}

int CSignVEMO::IsGassKey() { return ReadKeyTypeText() == "gass" ? 2 : 1; }

std::u16string CSignVEMO::GetCertificate() {
  return keyOperator_ ? keyOperator_->GetCert(currentIndex_) : std::u16string();
}

int CSignVEMO::ApplyProxy() {
  if (!cloudClient_) return cloud::kStampBadArgument;
  const CProfileConfig& config = environment_->Config();
  const std::u16string address = config.GetNetAddr();
  const std::u16string port = config.GetNetPort();
  const std::u16string user = config.GetNetUser();
  const std::u16string password = config.GetNetPsw();
  cloud::SetProxy(cloudClient_.get(), address.c_str(), port.c_str(), user.c_str(), password.c_str());
  return cloud::EnableProxy(cloudClient_.get(), static_cast<int32_t>(config.GetNetEnable()));
}

int CSignVEMO::CheckUpgrade(std::u16string version, cloud::UpgradeInfo* out) {
  if (!cloudClient_) return cloud::kStampBadArgument;
  return cloud::QueryUpgrade(cloudClient_.get(), version.c_str(), out);
}

int CSignVEMO::GetPushMessage(cloud::PushMessage* out) {
  if (!cloudClient_) return cloud::kStampBadArgument;
  return cloud::QueryPushMessage(cloudClient_.get(), out);
}

int CSignVEMO::GetPopWeb(cloud::PopWebInfo* out) {
  if (!cloudClient_) return cloud::kStampBadArgument;
  return cloud::QueryPopWeb(cloudClient_.get(), out);
}

int CSignVEMO::SendSignLog(const std::u16string& json) {
  if (!cloudClient_) return cloud::kStampBadArgument;
  return cloud::UploadSignLog(cloudClient_.get(), json.c_str());
}

std::vector<std::u16string> CSignVEMO::GetItemNames() {
  return {u"VEMO_ID", u"VEMO_OEM", u"VEMO_STAMP", u"VEMO_SHASH", u"VEMO_SIGNFOR", u"VEMO_SIGNALGORITHM"};
}

int CSignVEMO::ShowMessage(const std::u16string& text, const std::u16string& caption, unsigned type) {
  return hostMessageBox(ownerWindow_, text.c_str(), caption.c_str(), type);
}

std::u16string CSignVEMO::LastCloudError() const {
  const char16_t* text = cloudClient_ ? cloud::GetLastErrorText(cloudClient_.get()) : nullptr;
  return text != nullptr ? std::u16string(text) : std::u16string();
}

bool CSignVEMO::ClientTypeIsSaas() { return environment_->Config().GetConfigClientType() == u"1"; }

}  // namespace sealservice
