// Facts the service reads from certificates through the key library's parser: an owning
// parser handle, the key identifier rule and the validity texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/softkey/cert_parser.h"

namespace sealservice {

struct ParserRelease {
  void operator()(CVEMO_CertParser* parser) const { ReleaseCertParser(parser); }
};
// A parsed certificate, given back to the library when the handle goes.
using CertParserPtr = std::unique_ptr<CVEMO_CertParser, ParserRelease>;

// Parses Base64 DER certificate text; null when it is not one certificate.
CertParserPtr ParseCert(const std::u16string& text);

// The extension holding the key identifier.
inline constexpr char kKeyIdExtensionOid[] = "2.16.156.112548";

// The value of the key-identifier extension (after its two-byte header, converted from the
// ANSI code page), or empty when the certificate has none. keyType 2 gives "gass" and 3
// "skf_kfx" instead; pass 0 to keep the certificate's own value.
std::u16string KeyIdentifier(CVEMO_CertParser& parser, int keyType);

// "%Y/%m/%d %H:%M:%S" in local time; empty when the time cannot be shown.
std::u16string CertTimeText(int64_t time);

// Serial numbers are hexadecimal texts in which letter case carries no meaning.
bool SameSerialNumber(const std::u16string& a, const std::u16string& b);

// True when from <= time <= to: a certificate is still valid at its last second.
bool CertValidAt(int64_t from, int64_t to, int64_t time);

}  // namespace sealservice
