// Digests of signed content, made once per content: verifying a drawing checks every seal's
// signature over the same content text, which grows with the drawing, so hashing it again
// for each seal would repeat the drawing-sized work once per seal.
//
// Private to platform/softkey.
#pragma once

#include <cstdint>

#include "platform/softkey/ossl.h"

namespace softkey {

// CMS_SignerInfo_verify_content for `si` over `data`: the digest of the content with the
// signer's digest algorithm is taken from a digest chain kept for the last content seen (one
// chain per algorithm) and made when the content or the algorithm is new. The kept content
// is compared byte for byte, so a changed content is always hashed again. 1 when the
// digest matches the signature, 0 when it does not or the algorithm is unknown.
int VerifyContentDigest(CMS_SignerInfo* si, const char* data, uint32_t length);

// The SM3 digest of `data` (empty on failure), kept with the same last content.
Bytes KeptSm3(const char* data, uint32_t length);

}  // namespace softkey
