// FindCert: the key certificate that made an earlier signature, found by its serial number.
#include <string>

#include "sealservice/cert_facts.h"
#include "sealservice/sign_vemo.h"

namespace sealservice {
namespace {

// Serial numbers are hexadecimal texts; letter case carries no meaning.
bool SameSerial(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

int CSignVEMO::FindCert(std::u16string certificate, int& index) {
  CertParserPtr given = ParseCert(certificate);
  if (!given) return kCertUnparsable;
  const std::u16string serial = given->GetSerialNumber();
  if (serial.empty()) return kCertSerialEmpty;
  const int count = GetCertCount();
  if (count < 1) return kNoCertOnKey;
  for (int i = 0; i < count; ++i) {
    CertParserPtr candidate = ParseCert(keyOperator_->GetCert(i));
    if (!candidate) continue;
    const std::u16string candidateSerial = candidate->GetSerialNumber();
    if (!SameSerial(candidateSerial, serial)) continue;
    keyId_ = KeyIdentifier(*given, 0);
    certSerial_ = candidateSerial;
    certAlgorithmOid_ = given->GetSignatureAlgorithmOid();
    currentIndex_ = i;
    index = i;
    return kSignOk;
  }
  return kCertNotOnKey;
}

}  // namespace sealservice
