#include "tools/sealcloud/key_device_seals.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "platform/os/codepage.h"
#include "platform/softkey/cert_parser.h"
#include "platform/softkey/key_operator.h"
#include "platform/softkey/records.h"
#include "platform/softkey/seseal.h"
#include "platform/softkey/status.h"

namespace sealcloud {
namespace {

// The applications a registered seal may be used in: "1" and "4" (CAD), as for imported seals.
constexpr char kSealApplications[] = "1,4";

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8Lossy(text); }
// The key library's narrow record texts are in the ANSI code page.
std::string FromAnsi(const char* text) { return Utf8(platform::AnsiToWide(text)); }

std::string DateTime(int64_t seconds) {
  if (seconds <= 0) return {};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// The organisation (O=) of a one-line subject "CN=...,O=...".
std::string Organisation(const std::string& subject) {
  size_t start = 0;
  while (start < subject.size()) {
    size_t end = subject.find(',', start);
    if (end == std::string::npos) end = subject.size();
    std::string part = subject.substr(start, end - start);
    const size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos) part = part.substr(first);
    if (part.rfind("O=", 0) == 0) return part.substr(2);
    start = end + 1;
  }
  return {};
}

bool IsRunLength(const std::string& type) { return type == "RLE" || type == "rle"; }

struct OperatorDeleter {
  void operator()(IKeyOperator* op) const { ReleaseKeyOpertor(op); }
};
struct ParserDeleter {
  void operator()(CVEMO_CertParser* parser) const { ReleaseCertParser(parser); }
};

// The seal texts and picture of slot `index`: an electronic seal (SM2 slots) or the seal
// picture record (other slots). A slot without a seal leaves them empty.
bool ReadSlotSeal(IKeyOperator& op, int index, DeviceSeal* out) {
  uint32_t size = 0;
  const int dataStatus = op.GetSealData(index, nullptr, &size);
  if (dataStatus == softkey::kSlotCorrupt) return false;
  if (dataStatus != softkey::kNoSealData && size > 0) {
    std::vector<unsigned char> der(size);
    if (op.GetSealData(index, der.data(), &size) != softkey::kOk) return false;
    softkey::SESeal seal;
    if (!softkey::ParseSeal(der.data(), size, seal)) return false;
    out->seal.signName = seal.info.name;
    out->seal.signCode = seal.info.code;
    out->seal.signTypeName = seal.info.typeName;
    if (IsRunLength(seal.info.pictureType) && !seal.info.picture.empty()) {
      out->seal.picture.assign(seal.info.picture.begin(), seal.info.picture.end());
      out->hasPicture = true;
    }
    return true;
  }
  SealPictureRecord record{};
  int status = op.GetSealPicture(index, &record);
  if (status < 0) return false;
  std::vector<unsigned char> picture;
  if (status == 1 || record.pictureCapacity > 0) {
    picture.resize(static_cast<size_t>(record.pictureCapacity));
    record.picture = picture.data();
    status = op.GetSealPicture(index, &record);
    if (status != 0) return false;
    picture.resize(static_cast<size_t>(record.pictureCapacity));
  }
  out->seal.signName = FromAnsi(record.sealName);
  out->seal.signCode = FromAnsi(record.sealCode);
  out->seal.signTypeName = FromAnsi(record.sealTypeName);
  if (IsRunLength(record.pictureType) && !picture.empty()) {
    out->seal.picture.assign(picture.begin(), picture.end());
    out->hasPicture = true;
  }
  return true;
}

}  // namespace

bool ReadKeyDeviceSeals(const std::string& deviceDir, std::vector<DeviceSeal>* seals, std::string* error) {
  struct stat info {};
  if (stat(deviceDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = deviceDir + ": no key device folder there";
    return false;
  }
  SetKeyDeviceFolder(deviceDir.c_str());
  IKeyOperator* raw = nullptr;
  if (CreateKeyOpertor(&raw, u"") != softkey::kOk || raw == nullptr) {
    *error = deviceDir + ": the key library cannot open the key device";
    return false;
  }
  const std::unique_ptr<IKeyOperator, OperatorDeleter> op(raw);
  const int count = op->GetCertCount(0);
  if (count <= 0) {
    *error = deviceDir + ": the key device holds no certificate";
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const std::u16string certText = op->GetCert(i);
    const std::unique_ptr<CVEMO_CertParser, ParserDeleter> cert(DecodeCert(certText.c_str()));
    if (!cert) {
      *error = deviceDir + ": slot " + std::to_string(i) + ": the certificate cannot be read";
      return false;
    }
    DeviceSeal d;
    d.slot = i;
    d.holder = Utf8(cert->GetHolderName());
    d.seal.certSN = Utf8(cert->GetSerialNumber());
    d.seal.signApp = kSealApplications;
    d.seal.signCompany = Organisation(Utf8(cert->GetSubject()));
    d.seal.validityBefore = DateTime(cert->GetValidFrom());
    d.seal.validityAfter = DateTime(cert->GetValidTo());
    if (!ReadSlotSeal(*op, i, &d)) {
      *error = deviceDir + ": slot " + std::to_string(i) + ": the seal it holds is damaged";
      return false;
    }
    if (d.seal.signName.empty()) d.seal.signName = d.holder;
    seals->push_back(std::move(d));
  }
  return true;
}

}  // namespace sealcloud
