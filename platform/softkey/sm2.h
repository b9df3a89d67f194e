// SM2 signatures with SM3 and the fixed signer id "1234567812345678", as electronic seals and
// electronic signatures use them, and the SM3 digest.
#pragma once

#include "platform/softkey/ossl.h"

namespace softkey {

inline constexpr char kSm2UserId[] = "1234567812345678";

// DER-encoded SM2 signature of msg; empty on failure (also when key is not an SM2 key).
Bytes Sm2Sign(EVP_PKEY* key, const unsigned char* msg, size_t size);
inline Bytes Sm2Sign(EVP_PKEY* key, const Bytes& msg) { return Sm2Sign(key, msg.data(), msg.size()); }
bool Sm2Verify(EVP_PKEY* publicKey, const Bytes& msg, const Bytes& signature);
Bytes Sm3(const unsigned char* data, size_t size);

// Signs a certificate with the issuer's key: SM2 with SM3 for SM2 keys, SHA-256 otherwise.
bool SignCertificate(X509* cert, EVP_PKEY* issuerKey);
// Checks a certificate's signature with the issuer's public key (SM2 certificates included).
bool VerifyCertificateSignature(X509* cert, EVP_PKEY* issuerKey);

bool IsSm2Key(EVP_PKEY* key);

}  // namespace softkey
