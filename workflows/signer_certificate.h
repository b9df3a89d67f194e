// The facts a report shows about a certificate found in a signature, read with OpenSSL from
// its Base64 DER text: names, serial, SHA-256 fingerprint, algorithm, validity and whether it
// is self-signed. Trust is not decided here (the key library's verifier does that).
#pragma once

#include <string>

#include "workflows/verified_seal.h"

namespace workflows {

// The identity members of SignerFacts (known, certificate, holder, subject, issuer, serial,
// fingerprint, algorithm, algorithmOid, keyAlgorithm, selfSigned, validFrom, validTo). Text that is not one
// DER certificate gives facts with known == false.
SignerFacts ReadSignerCertificate(const std::u16string& base64Der);

}  // namespace workflows
