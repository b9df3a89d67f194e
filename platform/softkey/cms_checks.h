// The two checks of a detached CMS signature that ICryptoX_VerifySignedData combines, apart,
// so that tests and the fuzz target can hold them to each other.
//
// The quick check verifies over the content digest kept for the content (content_digests.h),
// and by its first route with the certificates taken from the certificate cache
// (cms_certificates.h); the verifier uses it first and lets OpenSSL's CMS_verify decide when it
// does not accept. So the quick check may refuse what CMS_verify accepts, but must never accept
// what CMS_verify refuses.
//
// Private to platform/softkey (exported for the tests and the fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>

namespace softkey {

enum class QuickRoute {
  kWithoutCertificates,  // the signature parsed without its certificates, which come from the cache
  kWhole,                // the signature parsed whole
};

// True when the quick check by `route` accepts the signature (exactly one signer) over data.
bool QuickCmsCheck(const unsigned char* signature, size_t size, const char* data, uint32_t length, QuickRoute route);

// True when CMS_verify accepts the signature over data as detached content (the signer's
// certificate chain is not checked).
bool OpensslCmsCheck(const unsigned char* signature, size_t size, const char* data, uint32_t length);

}  // namespace softkey
