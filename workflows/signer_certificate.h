// The facts a report shows about a certificate found in a signature, read with OpenSSL from
// its Base64 DER text: names, serial, SHA-256 fingerprint, algorithm, validity and whether it
// is self-signed. Trust is not decided here (the key library's verifier does that).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workflows/verified_seal.h"

namespace workflows {

// The DER bytes of a certificate written as Base64 (on one line or broken into lines) or as
// PEM; empty when the text is neither. Two texts name the same certificate when these agree.
std::vector<std::uint8_t> CertificateDer(const std::u16string& text);

// The same certificate as one line of Base64, the form the key library reads; empty when the
// text is no certificate text.
std::u16string CanonicalCertificateText(const std::u16string& text);

// The signature algorithm OID of that certificate as the key library's parser reads it (what
// chooses the verifier); empty when the text is no certificate text.
std::u16string CertificateSignatureOid(const std::u16string& text);

// The identity members of SignerFacts (known, certificate, holder, subject, issuer, serial,
// fingerprint, algorithm, algorithmOid, keyAlgorithm, selfSigned, validFrom, validTo). Text that is not one
// DER certificate gives facts with known == false.
SignerFacts ReadSignerCertificate(const std::u16string& base64Der);

}  // namespace workflows
