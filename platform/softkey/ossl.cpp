#include "platform/softkey/ossl.h"

#include <openssl/err.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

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

namespace {

// Certificates parsed lately, by their DER bytes. Parsing a certificate makes OpenSSL decode
// its public key, which costs more than checking a signature with it; verifying a drawing
// parses the same few certificates for every seal (the record's, the signer's, the time
// stamp's). The entries hold a reference of their own; the cache lives until the library
// is unloaded.
class ParsedCertCache {
 public:
  ~ParsedCertCache() {
    for (Entry& e : entries_) X509_free(e.cert);
  }
  // A new reference to the certificate parsed from exactly these bytes, or null.
  X509* find(const unsigned char* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& e : entries_) {
      if (e.der.size() == size && std::memcmp(e.der.data(), data, size) == 0) {
        e.lastUse = ++clock_;
        X509_up_ref(e.cert);
        return e.cert;
      }
    }
    return nullptr;
  }
  void add(const unsigned char* data, size_t size, X509* cert) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* slot = nullptr;
    if (entries_.size() < kEntries) {
      slot = &entries_.emplace_back();
    } else {
      slot = &*std::min_element(entries_.begin(), entries_.end(),
                                [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
      X509_free(slot->cert);
    }
    X509_up_ref(cert);
    slot->der.assign(data, data + size);
    slot->cert = cert;
    slot->lastUse = ++clock_;
  }

 private:
  static constexpr size_t kEntries = 16;
  struct Entry {
    Bytes der;
    X509* cert = nullptr;
    std::uint64_t lastUse = 0;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
};

ParsedCertCache& ParsedCerts() {
  static ParsedCertCache cache;
  return cache;
}

}  // namespace

X509Ptr CertFromDer(const unsigned char* data, size_t size) {
  if (data == nullptr || size == 0 || size > (1u << 24)) return nullptr;
  if (X509* known = ParsedCerts().find(data, size)) return X509Ptr(known);
  const unsigned char* p = data;
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(size)));
  if (!cert || p != data + size) {
    ClearOpensslErrors();
    return nullptr;
  }
  ParsedCerts().add(data, size, cert.get());
  return cert;
}

void ClearOpensslErrors() { ERR_clear_error(); }

}  // namespace softkey
