#include "platform/softkey/ossl.h"

#include <openssl/err.h>

namespace softkey {

Bytes CertToDer(X509* cert) {
  if (cert == nullptr) return {};
  int len = i2d_X509(cert, nullptr);
  if (len <= 0) return {};
  Bytes out(static_cast<size_t>(len));
  unsigned char* p = out.data();
  if (i2d_X509(cert, &p) != len) return {};
  return out;
}

X509Ptr CertFromDer(const unsigned char* data, size_t size) {
  if (data == nullptr || size == 0 || size > (1u << 24)) return nullptr;
  const unsigned char* p = data;
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(size)));
  if (!cert || p != data + size) {
    ClearOpensslErrors();
    return nullptr;
  }
  return cert;
}

void ClearOpensslErrors() { ERR_clear_error(); }

}  // namespace softkey
