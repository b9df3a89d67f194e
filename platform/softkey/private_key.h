// Private keys at rest: PKCS#8 EncryptedPrivateKeyInfo with PBES2 (PBKDF2-HMAC-SHA256 and
// AES-256-CBC), keyed by the PIN. A key is decrypted only for one operation; the caller holds
// the decrypted key in a PkeyPtr and drops it right after (OpenSSL clears private key
// material when it frees it).
#pragma once

#include <string>

#include "platform/softkey/ossl.h"

namespace softkey {

inline constexpr int kDefaultKdfIterations = 600000;
inline constexpr int kMinKdfIterations = 10000;

// DER of the encrypted key; empty on failure.
Bytes EncryptPrivateKey(EVP_PKEY* key, const std::string& pin, int iterations);
// The key, or null when the PIN is wrong or the bytes are not an encrypted key.
PkeyPtr DecryptPrivateKey(const Bytes& encrypted, const std::string& pin);
// The PBKDF2 iteration count an encrypted key was made with; kDefaultKdfIterations when it
// cannot be read.
int KdfIterations(const Bytes& encrypted);
// True when the bytes parse as an EncryptedPrivateKeyInfo (checked before a retry is spent).
bool IsEncryptedKey(const Bytes& encrypted);

// Administrator PIN verifier: "pbkdf2-sha256:<iterations>:<salt hex>:<hash hex>".
std::string MakePinVerifier(const std::string& pin, int iterations);
// Constant-time check; false for a malformed verifier.
bool CheckPinVerifier(const std::string& verifier, const std::string& pin);

// Fresh key pairs: "rsa" (2048 bits unless bits says more), "ec" (P-256) or "sm2".
PkeyPtr GenerateKey(const std::string& algorithm, int rsaBits = 2048);

}  // namespace softkey
