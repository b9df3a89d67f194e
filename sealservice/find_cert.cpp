// FindCert: the key certificate that made an earlier signature, found by its serial number.
#include <string>

#include "sealservice/cert_facts.h"
#include "sealservice/sign_vemo.h"

namespace sealservice {

// Parses the given certificate, then walks the key's certificates in order and takes the first
// whose serial number matches, ignoring letter case; a match also selects that certificate for
// later signing.
int CSignVEMO::FindCert(std::u16string certificate, int& index) {
  CertParserPtr given = ParseCert(certificate);
  if (!given) return kCertUnparsable;
  const std::u16string serial = given->GetSerialNumber();
  if (serial.empty()) return kCertSerialEmpty;
  const int count = GetCertCount();
  if (count < 1) return kNoCertOnKey;
  for (int i = 0; i < count; ++i) {
    CertParserPtr candidate = ParseCert(keyOperator_->GetCert(i));
    // A key certificate that does not parse is skipped; the search goes on.
    if (!candidate) continue;
    const std::u16string candidateSerial = candidate->GetSerialNumber();
    if (!SameSerialNumber(candidateSerial, serial)) continue;
    // The key identifier and algorithm come from the given certificate; the serial keeps the key's
    // own letter case.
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
