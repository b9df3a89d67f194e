// Owning handles for OpenSSL objects, so every early return frees what it allocated.
//
// Private to platform/softkey: the library's public headers never expose OpenSSL types.
#pragma once

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace softkey {

template <auto Free>
struct OsslDeleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};

using BioPtr = std::unique_ptr<BIO, OsslDeleter<BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, OsslDeleter<X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, OsslDeleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OsslDeleter<EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OsslDeleter<EVP_MD_CTX_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, OsslDeleter<CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, OsslDeleter<X509_STORE_free>>;
using TsReqPtr = std::unique_ptr<TS_REQ, OsslDeleter<TS_REQ_free>>;
using TsRespPtr = std::unique_ptr<TS_RESP, OsslDeleter<TS_RESP_free>>;
using TsMsgImprintPtr = std::unique_ptr<TS_MSG_IMPRINT, OsslDeleter<TS_MSG_IMPRINT_free>>;
using TsTstInfoPtr = std::unique_ptr<TS_TST_INFO, OsslDeleter<TS_TST_INFO_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, OsslDeleter<PKCS7_free>>;
using AsnIntegerPtr = std::unique_ptr<ASN1_INTEGER, OsslDeleter<ASN1_INTEGER_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OsslDeleter<BN_free>>;

using Bytes = std::vector<unsigned char>;

// The SM2 signer id that SM2 certificate signatures are made and checked with (the same as
// sm2.h's kSm2UserId).
inline constexpr char kSm2CertSignerId[] = "1234567812345678";

// DER of a certificate; empty when it cannot be encoded.
Bytes CertToDer(X509* cert);
// Parses exactly one DER certificate (trailing bytes are refused); null on failure. The
// same bytes give the same certificate object again (a new reference to it): callers read
// certificates and must not change them. An SM2-signed certificate comes with the SM2 signer
// id set, so that OpenSSL's certificate checks can verify its signature.
X509Ptr CertFromDer(const unsigned char* data, size_t size);

// A name as one line, RFC 2253 order ("CN=...,O=..."), UTF-8 kept as it is.
std::string NameLine(const X509_NAME* name);
// The holder of a certificate: its subject's common name (UTF-8), else the whole subject line.
std::string HolderName(X509* cert);

// Drops OpenSSL's queued error reports so that a failure does not leak into later calls.
void ClearOpensslErrors();

}  // namespace softkey
