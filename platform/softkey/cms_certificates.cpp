#include "platform/softkey/cms_certificates.h"

#include <algorithm>

#include "platform/softkey/der.h"

namespace softkey {

namespace {
// id-signedData, 1.2.840.113549.1.7.2, as encoded in the content type OID.
constexpr unsigned char kSignedDataOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr unsigned char kCertificatesTag = 0xA0;  // certificates [0] IMPLICIT CertificateSet
}  // namespace

bool SplitOffCertificates(const unsigned char* der, size_t size, SignatureWithoutCertificates& out) {
  out = {};
  if (der == nullptr) return false;
  der::Reader top(der, size);
  der::Element contentInfo, type, explicitContent, signedData;
  if (!top.Expect(der::kSequence, contentInfo) || !top.AtEnd()) return false;
  der::Reader info(contentInfo);
  if (!info.Expect(der::kOid, type) || type.size != sizeof kSignedDataOid ||
      !std::equal(type.content, type.content + type.size, kSignedDataOid))
    return false;
  if (!info.Expect(der::kContext0, explicitContent) || !info.AtEnd()) return false;
  der::Reader content(explicitContent);
  if (!content.Expect(der::kSequence, signedData) || !content.AtEnd()) return false;

  // Every field of the signed data but the certificates, kept byte for byte.
  Bytes kept;
  bool found = false;
  der::Reader fields(signedData);
  der::Element field;
  while (!fields.AtEnd()) {
    if (!fields.Next(field)) return false;
    if (field.tag == kCertificatesTag && found) return false;  // twice: malformed, OpenSSL says so
    if (field.tag != kCertificatesTag) {
      kept.insert(kept.end(), field.whole, field.whole + field.wholeSize);
      continue;
    }
    found = true;
    der::Reader set(field);
    der::Element cert;
    while (!set.AtEnd()) {
      // Other choices of the set (attribute certificates and the like) are left to OpenSSL.
      if (!set.Expect(der::kSequence, cert)) return false;
      X509Ptr parsed = CertFromDer(cert.whole, cert.wholeSize);
      if (!parsed) return false;
      out.certificates.push_back(std::move(parsed));
    }
  }
  if (!found || out.certificates.empty()) {
    out = {};
    return false;
  }
  out.der = der::Tlv(der::kSequence, der::Concat({der::Tlv(der::kOid, type.ContentBytes()),
                                                  der::Tlv(der::kContext0, der::Tlv(der::kSequence, kept))}));
  return true;
}

}  // namespace softkey
