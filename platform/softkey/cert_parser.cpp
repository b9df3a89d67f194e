/*
 * Wraps one parsed X.509 certificate in an object that answers the CVEMO_CertParser getters.
 * DecodeCert turns UTF-16 Base64 text into DER, CertFromDer parses it, and NewCertParser hands the
 * result to a new CertParser that owns it; ReleaseCertParser deletes that object. Every getter
 * reads straight from the held certificate and turns its UTF-8 text into UTF-16 through the lossy
 * codepage conversion.
 */
#include "platform/softkey/cert_parser.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/objects.h>

#include <cstring>

#include "platform/os/codepage.h"
#include "platform/softkey/ossl.h"
#include "platform/softkey/text.h"

namespace softkey {

namespace {

std::u16string Wide(const std::string& utf8) { return platform::Utf8ToUtf16Lossy(utf8); }

// Returns 0 when the time is absent or cannot be converted; timegm reads the broken-down time as
// UTC.
int64_t TimeOf(const ASN1_TIME* t) {
  struct tm tm {};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  return static_cast<int64_t>(timegm(&tm));
}

class CertParser final : public CVEMO_CertParser {
 public:
  explicit CertParser(X509Ptr cert) : cert_(std::move(cert)) {}

  std::u16string GetSubject() override { return Wide(NameLine(X509_get_subject_name(cert_.get()))); }
  std::u16string GetIssuer() override { return Wide(NameLine(X509_get_issuer_name(cert_.get()))); }

  std::u16string GetSerialNumber() override {
    // A serial that will not convert to a BIGNUM gives an empty string rather than a partial one.
    BignumPtr bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert_.get()), nullptr));
    if (!bn) return {};
    char* hex = BN_bn2hex(bn.get());
    std::string text = hex != nullptr ? hex : "";
    OPENSSL_free(hex);
    return Wide(text);
  }

  std::u16string GetHolderName() override {
    X509_NAME* name = X509_get_subject_name(cert_.get());
    // Searching from -1 finds the first common name entry of the subject.
    int pos = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (pos < 0) return GetSubject();
    unsigned char* utf8 = nullptr;
    // ASN1_STRING_to_UTF8 allocates the UTF-8 copy, which is freed once it has been copied into
    // text; a negative length means conversion failed, and the whole subject line is used instead.
    int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, pos)));
    if (len < 0) {
      ClearOpensslErrors();
      return GetSubject();
    }
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
    OPENSSL_free(utf8);
    return Wide(text);
  }

  std::u16string GetSignatureAlgorithmOid() override {
    const X509_ALGOR* alg = X509_get0_tbs_sigalg(cert_.get());
    const ASN1_OBJECT* obj = nullptr;
    X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
    char buf[128];
    // With no_name set to 1, OBJ_obj2txt always gives the dotted form. It returns the full length
    // even when that did not fit, so n >= 128 means the text was cut, and an empty string is
    // returned instead.
    int n = obj != nullptr ? OBJ_obj2txt(buf, sizeof buf, obj, 1) : 0;
    if (n <= 0 || n >= static_cast<int>(sizeof buf)) return {};
    return Wide(std::string(buf, static_cast<size_t>(n)));
  }

  int64_t GetValidFrom() override { return TimeOf(X509_get0_notBefore(cert_.get())); }
  int64_t GetValidTo() override { return TimeOf(X509_get0_notAfter(cert_.get())); }

  int GetExtension(const char* oid, char* buffer, uint32_t* size) override {
    if (oid == nullptr) return 0;
    ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
    if (obj == nullptr) {
      ClearOpensslErrors();
      return 0;
    }
    int pos = X509_get_ext_by_OBJ(cert_.get(), obj, -1);
    ASN1_OBJECT_free(obj);
    if (pos < 0) return 0;
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(cert_.get(), pos));
    if (value == nullptr) return 0;
    // The copy is the extension's OCTET STRING content. For example, with len 10 and *size 8,
    // eight bytes are copied with no terminator and *size becomes 10. With len 5 and *size 8, five
    // bytes are copied, buffer[5] is set to 0 and *size becomes 5.
    uint32_t len = static_cast<uint32_t>(ASN1_STRING_length(value));
    if (buffer != nullptr && size != nullptr && *size > 0) {
      uint32_t n = len < *size ? len : *size;
      std::memcpy(buffer, ASN1_STRING_get0_data(value), n);
      if (n < *size) buffer[n] = '\0';
    }
    if (size != nullptr) *size = len;
    return 1;
  }

 private:
  X509Ptr cert_;
};

}  // namespace

CVEMO_CertParser* NewCertParser(const unsigned char* der, size_t size) {
  X509Ptr cert = CertFromDer(der, size);
  if (!cert) return nullptr;
  return new CertParser(std::move(cert));
}

}  // namespace softkey

CVEMO_CertParser* DecodeCert(const char16_t* text) {
  if (text == nullptr) return nullptr;
  std::u16string wide(text);
  std::string narrow;
  narrow.reserve(wide.size());
  for (char16_t c : wide) {
    // Any character above 0x7F rejects the whole text before decoding.
    if (c > 0x7F) return nullptr;  // Base64 is plain ASCII
    narrow += static_cast<char>(c);
  }
  auto der = softkey::Base64Decode(narrow);
  if (!der) return nullptr;
  return softkey::NewCertParser(der->data(), der->size());
}

void ReleaseCertParser(CVEMO_CertParser* parser) { delete parser; }
