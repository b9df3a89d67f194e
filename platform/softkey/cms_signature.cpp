/*
 * Produces a detached SHA-256 CMS SignedData with one signer and its certificate. When a server is
 * given, it also asks the server for a time-stamp token over the signature value and adds the
 * token as an unsigned attribute. A failed token still leaves the signature in out and changes
 * only the returned status.
 */
#include "platform/softkey/cms_signature.h"

#include <openssl/objects.h>

#include "platform/softkey/status.h"

namespace softkey {

int SignCms(EVP_PKEY* key, X509* cert, const unsigned char* data, size_t size, const TimestampServer* server,
            Bytes& out) {
  out.clear();
  // BIO_new_mem_buf takes an int length.
  if (key == nullptr || cert == nullptr || size > static_cast<size_t>(INT32_MAX)) return kSignFailed;
  // CMS_PARTIAL lets the signer be added before CMS_final digests the content and signs.
  const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
  BioPtr in(BIO_new_mem_buf(data, static_cast<int>(size)));
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  CMS_SignerInfo* si = cms ? CMS_add1_signer(cms.get(), cert, key, EVP_sha256(), CMS_BINARY) : nullptr;
  if (!in || si == nullptr || CMS_final(cms.get(), in.get(), nullptr, CMS_DETACHED | CMS_BINARY) != 1) {
    ClearOpensslErrors();
    return kSignFailed;
  }
  int status = kOk;
  // This runs after CMS_final, because the token covers the signature value, which exists only
  // then.
  if (server != nullptr && !server->url.empty()) {
    ASN1_OCTET_STRING* sigValue = CMS_SignerInfo_get0_signature(si);
    Bytes value(ASN1_STRING_get0_data(sigValue), ASN1_STRING_get0_data(sigValue) + ASN1_STRING_length(sigValue));
    auto token = RequestTimestampToken(*server, value);
    if (token) {
      ASN1_OBJECT* attr = OBJ_txt2obj("1.2.840.113549.1.9.16.2.14", 1);
      bool added = attr != nullptr && CMS_unsigned_add1_attr_by_OBJ(si, attr, V_ASN1_SEQUENCE, token->data(),
                                                                     static_cast<int>(token->size())) == 1;
      ASN1_OBJECT_free(attr);
      if (!added) status = kTimestampFailed;
    } else {
      status = kTimestampFailed;
    }
  }
  // The first call only measures; the second writes and advances p.
  int len = i2d_CMS_ContentInfo(cms.get(), nullptr);
  if (len <= 0) {
    ClearOpensslErrors();
    return kSignFailed;
  }
  out.resize(static_cast<size_t>(len));
  unsigned char* p = out.data();
  i2d_CMS_ContentInfo(cms.get(), &p);
  ClearOpensslErrors();
  return status;
}

}  // namespace softkey
