/*
 * Stores private keys as PBES2-encrypted PKCS#8 DER under a PIN and reads them back. It also
 * writes and checks a salted PBKDF2-HMAC-SHA256 verifier for an administrator PIN.
 * DecryptPrivateKey, IsEncryptedKey and KdfIterations all pass input through the same strict
 * ParseSig check first. MakePinVerifier produces the colon-separated text that CheckPinVerifier
 * parses.
 */
#include "platform/softkey/private_key.h"

#include <openssl/crypto.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <span>

#include "platform/os/hex.h"

namespace softkey {

namespace {
using X509SigPtr = std::unique_ptr<X509_SIG, OsslDeleter<X509_SIG_free>>;
using P8InfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, OsslDeleter<PKCS8_PRIV_KEY_INFO_free>>;

X509SigPtr ParseSig(const Bytes& der) {
  // Rejects empty input and anything above 1 MiB (1 << 20 = 1,048,576 bytes) before the DER parser
  // sees it.
  if (der.empty() || der.size() > (1u << 20)) return nullptr;
  const unsigned char* p = der.data();
  X509SigPtr sig(d2i_X509_SIG(nullptr, &p, static_cast<long>(der.size())));
  // d2i advances p past what it parsed, so requiring p to reach the end rejects blobs with
  // trailing bytes after the structure.
  if (!sig || p != der.data() + der.size()) {
    ClearOpensslErrors();
    return nullptr;
  }
  return sig;
}

std::string Hex(const unsigned char* p, size_t n) { return platform::HexText(std::span(p, n)); }

// Accepts lowercase hex only: "0aff" gives {0x0a, 0xff}, while "0AFF" or an odd length returns
// false. out is cleared first and may hold a partial result on failure.
bool Unhex(const std::string& text, Bytes& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = text[i + k];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out.push_back(static_cast<unsigned char>(v));
  }
  return true;
}
}  // namespace

Bytes EncryptPrivateKey(EVP_PKEY* key, const std::string& pin, int iterations) {
  if (key == nullptr || iterations < 1) return {};
  P8InfoPtr info(EVP_PKEY2PKCS8(key));
  if (!info) return {};
  // A nid of -1 with an explicit cipher selects PBES2. A null salt of length 0 lets OpenSSL draw a
  // random salt, so encrypting one key twice gives different bytes.
  X509SigPtr sig(PKCS8_encrypt(-1, EVP_aes_256_cbc(), pin.data(), static_cast<int>(pin.size()), nullptr, 0,
                               iterations, info.get()));
  if (!sig) return {};
  // Two-pass encoding: the first call only measures, and the second writes into out and advances
  // p.
  int len = i2d_X509_SIG(sig.get(), nullptr);
  if (len <= 0) return {};
  Bytes out(static_cast<size_t>(len));
  unsigned char* p = out.data();
  i2d_X509_SIG(sig.get(), &p);
  return out;
}

PkeyPtr DecryptPrivateKey(const Bytes& encrypted, const std::string& pin) {
  X509SigPtr sig = ParseSig(encrypted);
  if (!sig) return nullptr;
  // A wrong PIN shows up here as a failed decryption. The error queue is cleared so the caller
  // sees only the null result.
  P8InfoPtr info(PKCS8_decrypt(sig.get(), pin.data(), static_cast<int>(pin.size())));
  if (!info) {
    ClearOpensslErrors();
    return nullptr;
  }
  PkeyPtr key(EVP_PKCS82PKEY(info.get()));
  if (!key) ClearOpensslErrors();
  return key;
}

bool IsEncryptedKey(const Bytes& encrypted) { return ParseSig(encrypted) != nullptr; }

int KdfIterations(const Bytes& encrypted) {
  X509SigPtr sig = ParseSig(encrypted);
  if (!sig) return kDefaultKdfIterations;
  const X509_ALGOR* algorithm = nullptr;
  X509_SIG_get0(sig.get(), &algorithm, nullptr);
  const ASN1_OBJECT* oid = nullptr;
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(&oid, &type, &value, algorithm);
  if (OBJ_obj2nid(oid) != NID_pbes2 || type != V_ASN1_SEQUENCE) return kDefaultKdfIterations;
  std::unique_ptr<PBE2PARAM, OsslDeleter<PBE2PARAM_free>> pbes2(static_cast<PBE2PARAM*>(
      ASN1_item_unpack(static_cast<const ASN1_STRING*>(value), ASN1_ITEM_rptr(PBE2PARAM))));
  if (!pbes2 || !pbes2->keyfunc || OBJ_obj2nid(pbes2->keyfunc->algorithm) != NID_id_pbkdf2) {
    ClearOpensslErrors();
    return kDefaultKdfIterations;
  }
  std::unique_ptr<PBKDF2PARAM, OsslDeleter<PBKDF2PARAM_free>> kdf(static_cast<PBKDF2PARAM*>(
      ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)));
  // ASN1_INTEGER_get yields -1 for an unreadable or oversized integer. With the range check below,
  // a missing, zero or negative count, or one above 100,000,000, reports kDefaultKdfIterations.
  const long iterations = kdf && kdf->iter ? ASN1_INTEGER_get(kdf->iter) : 0;
  ClearOpensslErrors();
  return iterations >= 1 && iterations <= 100000000 ? static_cast<int>(iterations) : kDefaultKdfIterations;
}

std::string MakePinVerifier(const std::string& pin, int iterations) {
  unsigned char salt[16];
  unsigned char hash[32];
  if (RAND_bytes(salt, sizeof salt) != 1) return {};
  if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), salt, sizeof salt, iterations, EVP_sha256(),
                        sizeof hash, hash) != 1) {
    return {};
  }
  std::string out = "pbkdf2-sha256:" + std::to_string(iterations) + ":" + Hex(salt, sizeof salt) + ":" +
                    Hex(hash, sizeof hash);
  // The raw hash is wiped once its hex copy is in the output.
  OPENSSL_cleanse(hash, sizeof hash);
  return out;
}

bool CheckPinVerifier(const std::string& verifier, const std::string& pin) {
  std::string text = verifier;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string prefix = "pbkdf2-sha256:";
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = text.substr(prefix.size());
  size_t a = rest.find(':');
  size_t b = a == std::string::npos ? a : rest.find(':', a + 1);
  if (b == std::string::npos) return false;
  std::string iterText = rest.substr(0, a);
  // At most nine digits keeps std::stoi within int (999,999,999 < 2^31), so it cannot throw.
  // Leading zeros are accepted.
  if (iterText.empty() || iterText.size() > 9 || iterText.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  int iterations = std::stoi(iterText);
  Bytes salt, expected;
  if (iterations < 1 || !Unhex(rest.substr(a + 1, b - a - 1), salt) || !Unhex(rest.substr(b + 1), expected) ||
      salt.empty() || expected.size() != 32) {
    return false;
  }
  unsigned char hash[32];
  if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), sizeof hash, hash) != 1) {
    return false;
  }
  bool same = CRYPTO_memcmp(hash, expected.data(), sizeof hash) == 0;
  OPENSSL_cleanse(hash, sizeof hash);
  return same;
}

PkeyPtr GenerateKey(const std::string& algorithm, int rsaBits) {
  // Requests below 2048 bits are raised to 2048: 1024 becomes 2048, while 3072 stays 3072. An
  // unknown algorithm name yields null.
  if (algorithm == "rsa") return PkeyPtr(EVP_RSA_gen(static_cast<unsigned>(rsaBits < 2048 ? 2048 : rsaBits)));
  if (algorithm == "ec") return PkeyPtr(EVP_EC_gen("P-256"));
  if (algorithm == "sm2") {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_generate(ctx.get(), &key) != 1) return nullptr;
    return PkeyPtr(key);
  }
  return nullptr;
}

}  // namespace softkey
