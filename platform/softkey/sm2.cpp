/*
 * Signs and verifies SM2 with SM3 and the fixed signer id, computes SM3 digests, and signs and
 * checks certificates, switching to SM2 when the key is SM2. Sm2Context builds a digest context
 * with the id set on a key context that the digest context only borrows. Every caller that gets a
 * context back must pass it to FreeSm2Context, which frees both. The signing and verifying
 * functions clear OpenSSL's error queue before they return.
 */
#include "platform/softkey/sm2.h"

#include <cstring>

#include "platform/softkey/der.h"

namespace softkey {

namespace {

// A digest context prepared for SM2 with the signer id.
MdCtxPtr Sm2Context(EVP_PKEY* key, bool sign) {
  MdCtxPtr md(EVP_MD_CTX_new());
  PkeyCtxPtr pctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!md || !pctx) return nullptr;
  // The id is set on the key context before the digest init, so that the init runs on this
  // attached context and the SM2 digest includes the id.
  if (EVP_PKEY_CTX_set1_id(pctx.get(), kSm2UserId, std::strlen(kSm2UserId)) != 1) return nullptr;
  EVP_MD_CTX_set_pkey_ctx(md.get(), pctx.get());
  int ok = sign ? EVP_DigestSignInit(md.get(), nullptr, EVP_sm3(), nullptr, key)
                : EVP_DigestVerifyInit(md.get(), nullptr, EVP_sm3(), nullptr, key);
  if (ok != 1) {
    // On failure the borrowed context is detached again, so pctx, which is still owned here, is
    // freed exactly once.
    EVP_MD_CTX_set_pkey_ctx(md.get(), nullptr);
    return nullptr;
  }
  // The digest context now uses pctx but does not own it; keep it alive alongside by
  // handing ownership over through the context's own reference.
  pctx.release();
  return md;
}

// Frees the key context that Sm2Context attached without ownership.
void FreeSm2Context(MdCtxPtr& md) {
  if (!md) return;
  EVP_PKEY_CTX* pctx = EVP_MD_CTX_get_pkey_ctx(md.get());
  EVP_MD_CTX_set_pkey_ctx(md.get(), nullptr);
  EVP_PKEY_CTX_free(pctx);
  md.reset();
}

}  // namespace

bool IsSm2Key(EVP_PKEY* key) { return key != nullptr && EVP_PKEY_is_a(key, "SM2"); }

Bytes Sm2Sign(EVP_PKEY* key, const unsigned char* msg, size_t size) {
  if (!IsSm2Key(key)) return {};
  MdCtxPtr md = Sm2Context(key, true);
  if (!md) {
    ClearOpensslErrors();
    return {};
  }
  size_t len = 0;
  Bytes sig;
  // The first call, with a null buffer, gives the maximum length. The second call writes the
  // signature and its real length, which for a DER signature can be shorter.
  if (EVP_DigestSign(md.get(), nullptr, &len, msg, size) == 1) {
    sig.resize(len);
    if (EVP_DigestSign(md.get(), sig.data(), &len, msg, size) == 1) {
      sig.resize(len);
    } else {
      // A failed second call leaves an empty result, the agreed failure value.
      sig.clear();
    }
  }
  FreeSm2Context(md);
  ClearOpensslErrors();
  return sig;
}

bool Sm2Verify(EVP_PKEY* publicKey, const Bytes& msg, const Bytes& signature) {
  // An empty signature is refused before any context is built.
  if (!IsSm2Key(publicKey) || signature.empty()) return false;
  MdCtxPtr md = Sm2Context(publicKey, false);
  if (!md) {
    ClearOpensslErrors();
    return false;
  }
  bool ok = EVP_DigestVerify(md.get(), signature.data(), signature.size(), msg.data(), msg.size()) == 1;
  FreeSm2Context(md);
  ClearOpensslErrors();
  return ok;
}

Bytes Sm3(const unsigned char* data, size_t size) {
  // An SM3 digest is 32 bytes; the buffer is then cut to the length OpenSSL reports.
  Bytes out(32);
  unsigned int len = 0;
  if (EVP_Digest(data, size, out.data(), &len, EVP_sm3(), nullptr) != 1) return {};
  out.resize(len);
  return out;
}

bool SignCertificate(X509* cert, EVP_PKEY* issuerKey) {
  // Keys that are not SM2 are signed with SHA-256 directly.
  if (!IsSm2Key(issuerKey)) return X509_sign(cert, issuerKey, EVP_sha256()) > 0;
  MdCtxPtr md = Sm2Context(issuerKey, true);
  if (!md) return false;
  // X509_sign_ctx takes its digest and key from the context, so the fixed SM2 id applies to
  // certificate signatures as well.
  bool ok = X509_sign_ctx(cert, md.get()) > 0;
  FreeSm2Context(md);
  return ok;
}

bool VerifyCertificateSignature(X509* cert, EVP_PKEY* issuerKey) {
  if (cert == nullptr || issuerKey == nullptr) return false;
  bool ok;
  // SM2 issuers are checked by hand through Sm2Verify, so the same fixed id is used as when
  // signing.
  if (IsSm2Key(issuerKey)) {
    // The certificate signature covers the DER of its TBSCertificate exactly as stored.
    Bytes whole = CertToDer(cert);
    der::Reader outer(whole.data(), whole.size());
    der::Element certSeq, tbs, alg, sigBits;
    Bytes sig;
    ok = outer.Expect(der::kSequence, certSeq);
    if (ok) {
      der::Reader inner(certSeq);
      // The certificate is read as TBSCertificate, algorithm and signature BIT STRING, in that
      // order. The algorithm element is only stepped over. The signature is checked against the
      // whole TBS element, including its tag and length.
      ok = inner.Expect(der::kSequence, tbs) && inner.Expect(der::kSequence, alg) &&
           inner.Expect(der::kBitString, sigBits) && der::ReadBitString(sigBits, sig) &&
           Sm2Verify(issuerKey, tbs.WholeBytes(), sig);
    }
  } else {
    ok = X509_verify(cert, issuerKey) == 1;
  }
  // The error queue is cleared after both branches.
  ClearOpensslErrors();
  return ok;
}

}  // namespace softkey
