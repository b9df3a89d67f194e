#include "platform/softkey/ossl.h"

#include <openssl/err.h>
#include <openssl/objects.h>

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
  // OpenSSL checks an SM2 certificate signature with the signer id kept on the certificate
  // and has none by default; SM2 certificates are signed with the usual id (sm2.h). Set here,
  // before the certificate is shared, so that chain checks (X509_verify_cert) can verify it.
  if (X509_get_signature_nid(cert.get()) == NID_SM2_with_SM3) {
    ASN1_OCTET_STRING* id = ASN1_OCTET_STRING_new();
    if (id != nullptr && ASN1_OCTET_STRING_set(id, reinterpret_cast<const unsigned char*>(kSm2CertSignerId),
                                               static_cast<int>(sizeof kSm2CertSignerId - 1)) == 1) {
      X509_set0_distinguishing_id(cert.get(), id);
    } else {
      ASN1_OCTET_STRING_free(id);
    }
  }
  ParsedCerts().add(data, size, cert.get());
  return cert;
}

std::string NameLine(const X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) return {};
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(len > 0 ? len : 0));
}

std::string HolderName(X509* cert) {
  X509_NAME* name = X509_get_subject_name(cert);
  int pos = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (pos >= 0) {
    unsigned char* utf8 = nullptr;
    int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, pos)));
    if (len >= 0) {
      std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
      OPENSSL_free(utf8);
      return text;
    }
    ERR_clear_error();
  }
  return NameLine(name);
}

void ClearOpensslErrors() { ERR_clear_error(); }

}  // namespace softkey
