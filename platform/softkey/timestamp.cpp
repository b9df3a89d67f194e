/*
 * Gets and checks RFC 3161 time stamps with OpenSSL. RequestTimestampToken hashes the data with
 * SHA-256, builds a request with a random nonce and a certificate request, and posts its DER
 * through HttpPost. It accepts the reply only if it answers that request, and returns the DER of
 * the token alone. CheckTimestampToken takes such a token back, verifies its signature with the
 * certificate inside it, recomputes the imprint with the digest the token names, and reads the
 * generation time and, on request, the signer certificates. Both functions share the same size
 * cap.
 */
#include "platform/softkey/timestamp.h"

#include <openssl/pkcs7.h>
#include <openssl/rand.h>

#include <cstring>

#include "platform/softkey/http_post.h"

namespace softkey {

namespace {

// 1 << 20 = 1,048,576 bytes; this is the largest reply HttpPost may return and the largest token
// CheckTimestampToken will parse.
constexpr size_t kMaxReplySize = 1 << 20;

std::optional<Bytes> PostQuery(const TimestampServer& server, const Bytes& body) {
  HttpRequest request;
  request.url = server.url;
  request.contentType = "application/timestamp-query";
  request.body = body;
  request.user = server.user;
  request.password = server.password;
  request.timeoutSeconds = server.timeoutSeconds;
  request.maxReplySize = kMaxReplySize;
  return HttpPost(request);
}

Bytes Sha256(const Bytes& data) {
  Bytes out(32);
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

}  // namespace

std::optional<Bytes> RequestTimestampToken(const TimestampServer& server, const Bytes& data) {
  if (server.url.empty()) return std::nullopt;
  Bytes digest = Sha256(data);
  TsReqPtr req(TS_REQ_new());
  TsMsgImprintPtr imprint(TS_MSG_IMPRINT_new());
  X509_ALGOR* alg = X509_ALGOR_new();
  unsigned char nonceBytes[8];
  RAND_bytes(nonceBytes, sizeof nonceBytes);
  // Clearing the top bit keeps the nonce below 2^63, so its DER INTEGER fits in 8 content bytes
  // with no leading zero byte.
  nonceBytes[0] &= 0x7F;
  BignumPtr nonceBn(BN_bin2bn(nonceBytes, sizeof nonceBytes, nullptr));
  AsnIntegerPtr nonce(BN_to_ASN1_INTEGER(nonceBn.get(), nullptr));
  // The && chain stops at the first failing step, so any failed allocation or setter leaves built
  // false.
  bool built = req && imprint && alg && nonce && X509_ALGOR_set0(alg, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) &&
               TS_MSG_IMPRINT_set_algo(imprint.get(), alg) &&
               TS_MSG_IMPRINT_set_msg(imprint.get(), digest.data(), static_cast<int>(digest.size())) &&
               TS_REQ_set_version(req.get(), 1) && TS_REQ_set_msg_imprint(req.get(), imprint.get()) &&
               TS_REQ_set_nonce(req.get(), nonce.get()) && TS_REQ_set_cert_req(req.get(), 1);
  // alg is freed here on both the success path and the failure path, after the imprint setter has
  // been given it.
  X509_ALGOR_free(alg);
  if (!built) {
    ClearOpensslErrors();
    return std::nullopt;
  }
  // This runs in two passes: with nullptr, i2d only returns the length; the second call writes the
  // bytes and advances p.
  int len = i2d_TS_REQ(req.get(), nullptr);
  if (len <= 0) return std::nullopt;
  Bytes body(static_cast<size_t>(len));
  unsigned char* p = body.data();
  i2d_TS_REQ(req.get(), &p);

  auto reply = PostQuery(server, body);
  if (!reply || reply->empty()) return std::nullopt;
  const unsigned char* rp = reply->data();
  TsRespPtr resp(d2i_TS_RESP(nullptr, &rp, static_cast<long>(reply->size())));
  if (!resp) {
    ClearOpensslErrors();
    return std::nullopt;
  }
  // The reply must answer this request: granted, same imprint, same nonce.
  TS_VERIFY_CTX* vctx = TS_REQ_to_TS_VERIFY_CTX(req.get(), nullptr);
  bool matches = false;
  if (vctx != nullptr) {
    // Only version, imprint and nonce are compared; no TS_VFY_SIGNATURE flag is set, so the
    // signature on the response is not checked here.
    TS_VERIFY_CTX_set_flags(vctx, TS_VFY_VERSION | TS_VFY_IMPRINT | TS_VFY_NONCE);
    matches = TS_RESP_verify_response(vctx, resp.get()) == 1;
    TS_VERIFY_CTX_free(vctx);
  }
  // The token belongs to resp, so it is serialised before resp is freed at the end of the
  // function.
  PKCS7* token = TS_RESP_get_token(resp.get());
  if (!matches || token == nullptr) {
    ClearOpensslErrors();
    return std::nullopt;
  }
  int tlen = i2d_PKCS7(token, nullptr);
  if (tlen <= 0) return std::nullopt;
  Bytes out(static_cast<size_t>(tlen));
  unsigned char* tp = out.data();
  i2d_PKCS7(token, &tp);
  return out;
}

bool CheckTimestampToken(const Bytes& token, const Bytes& data, std::time_t& genTime, TimestampSigner* signer) {
  if (token.empty() || token.size() > kMaxReplySize) return false;
  const unsigned char* p = token.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(token.size())));
  // p must land exactly on the end of the buffer, so trailing bytes after the DER make the token
  // invalid.
  if (!p7 || p != token.data() + token.size() || !PKCS7_type_is_signed(p7.get())) {
    ClearOpensslErrors();
    return false;
  }
  StorePtr store(X509_STORE_new());
  // The token's signature is checked with the certificate it carries; whether that authority is
  // trusted is the relying party's decision, made on the certificate we report.
  bool signatureOk = PKCS7_verify(p7.get(), nullptr, store.get(), nullptr, nullptr, PKCS7_NOVERIFY) == 1;
  TsTstInfoPtr info(signatureOk ? PKCS7_to_TS_TST_INFO(p7.get()) : nullptr);
  if (!info) {
    ClearOpensslErrors();
    return false;
  }
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
  X509_ALGOR* alg = TS_MSG_IMPRINT_get_algo(imprint);
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  // The digest comes from the token's imprint rather than being fixed to SHA-256, so tokens made
  // with sha384 or sha512 are also compared.
  const EVP_MD* md = obj != nullptr ? EVP_get_digestbyobj(obj) : nullptr;
  ASN1_OCTET_STRING* msg = TS_MSG_IMPRINT_get_msg(imprint);
  if (md == nullptr || msg == nullptr) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int dlen = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &dlen, md, nullptr) != 1) return false;
  // The lengths are compared first, so memcmp never reads beyond the imprint.
  if (static_cast<unsigned>(ASN1_STRING_length(msg)) != dlen ||
      std::memcmp(ASN1_STRING_get0_data(msg), digest, dlen) != 0) {
    return false;
  }
  struct tm tm {};
  const ASN1_GENERALIZEDTIME* t = TS_TST_INFO_get_time(info.get());
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return false;
  // timegm reads tm as UTC, the zone that ASN1_TIME_to_tm fills it in.
  genTime = timegm(&tm);
  if (signer != nullptr) {
    // Through the DER form and the certificate cache, which sets what SM2 certificates need.
    auto cached = [](X509* cert) {
      Bytes der = CertToDer(cert);
      return CertFromDer(der.data(), der.size());
    };
    STACK_OF(X509)* signers = PKCS7_get0_signers(p7.get(), nullptr, 0);
    // The certificate is set only when exactly one signer is found; otherwise it is null.
    signer->certificate = signers != nullptr && sk_X509_num(signers) == 1 ? cached(sk_X509_value(signers, 0)) : nullptr;
    sk_X509_free(signers);
    signer->carried.clear();
    STACK_OF(X509)* carried = p7->d.sign != nullptr ? p7->d.sign->cert : nullptr;
    for (int i = 0; i < sk_X509_num(carried); ++i) {
      if (X509Ptr c = cached(sk_X509_value(carried, i))) signer->carried.push_back(std::move(c));
    }
    ClearOpensslErrors();
  }
  return true;
}

}  // namespace softkey
