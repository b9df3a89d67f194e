// Detached CMS SignedData signatures for RSA and ECDSA slots: SHA-256, the signer certificate
// included, and optionally an RFC 3161 time-stamp token over the signature value in the
// unsigned attribute id-aa-timeStampToken (1.2.840.113549.1.9.16.2.14).
#pragma once

#include "platform/softkey/ossl.h"
#include "platform/softkey/timestamp.h"

namespace softkey {

// Signs data. With a server given, asks it for a token; when that fails the signature is still
// produced and the result is kTimestampFailed (8888). Returns kOk, kTimestampFailed or
// kSignFailed; out receives the DER of the ContentInfo.
int SignCms(EVP_PKEY* key, X509* cert, const unsigned char* data, size_t size, const TimestampServer* server,
            Bytes& out);

}  // namespace softkey
