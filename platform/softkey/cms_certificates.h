// A CMS signed-data signature taken apart from the certificates it carries.
//
// Parsing a signature with OpenSSL parses every certificate inside it, and decoding each
// certificate's public key costs more than checking the signature itself. A drawing's seals
// mostly carry the same certificates, so the checker parses the signature without them and
// takes the certificates from the library's certificate cache (CertFromDer). The
// certificates are outside what the signer signs, so leaving them out of the parse changes
// nothing the check looks at; they are handed to the check beside the signature instead.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/softkey/ossl.h"

namespace softkey {

struct SignatureWithoutCertificates {
  Bytes der;                     // the ContentInfo with the certificates field left out
  std::vector<X509Ptr> certificates;  // the certificates it carried, in their order
};

// Splits `der` (a whole ContentInfo of signed data, nothing after it). False when the bytes
// are not definite-length encoding of that shape, carry no certificates, carry anything but
// plain X.509 certificates there, or a certificate does not parse: the caller then parses
// the signature whole, as it stands.
bool SplitOffCertificates(const unsigned char* der, size_t size, SignatureWithoutCertificates& out);

}  // namespace softkey
