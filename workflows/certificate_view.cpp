// ViewSealCertificate: the host's certificate window for the certificate stored with a seal.
// The window is the host's message box holding the certificate's facts (subject, issuer,
// serial, validity, signature algorithm, SHA-256 fingerprint).
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "host/runtime/editor.h"
#include "platform/os/codepage.h"
#include "platform/os/hex.h"
#include "storage/records/seal_dictionary.h"
#include "support/helpers.h"
#include "workflows/verify_workflow.h"

namespace workflows {
namespace {

// The memory BIO's data is not NUL-terminated, so the returned length bounds the copy. The text is
// copied out before the caller frees the BIO.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::string NameText(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) return {};
  // Dropping ASN1_STRFLGS_ESC_MSB from the RFC 2253 flags leaves bytes above 0x7F unescaped.
  // Multibyte UTF-8 names therefore reach the later UTF-8 to UTF-16 conversion intact.
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  std::string text = BioText(bio);
  BIO_free(bio);
  return text;
}

std::string TimeText(const ASN1_TIME* time) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) return {};
  // The time is printed in OpenSSL's own text form, ending in GMT.
  ASN1_TIME_print(bio, time);
  std::string text = BioText(bio);
  BIO_free(bio);
  return text;
}

std::string SerialText(const ASN1_INTEGER* serial) {
  BIGNUM* number = ASN1_INTEGER_to_BN(serial, nullptr);
  if (number == nullptr) return {};
  // The serial comes out in uppercase hex without a prefix. BN_bn2hex allocates its string, so it
  // is released with OPENSSL_free.
  char* hex = BN_bn2hex(number);
  std::string text = hex != nullptr ? hex : "";
  OPENSSL_free(hex);
  BN_free(number);
  return text;
}

// The certificate's facts as lines of text, or nothing when the bytes are not a certificate.
std::optional<std::string> CertificateFacts(const std::vector<std::uint8_t>& der) {
  const unsigned char* cursor = der.data();
  // d2i_X509 moves the cursor forward; any bytes after the first certificate are ignored.
  X509* cert = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  if (cert == nullptr) return std::nullopt;
  char algorithm[128] = {0};
  // With no_name 0, OBJ_obj2txt writes the algorithm's long name, such as
  // "sha256WithRSAEncryption". The zeroed buffer leaves an empty text if nothing is written.
  OBJ_obj2txt(algorithm, sizeof algorithm, OBJ_nid2obj(X509_get_signature_nid(cert)), 0);
  unsigned char fingerprint[EVP_MAX_MD_SIZE];
  unsigned int fingerprintLength = 0;
  // If the digest writes nothing, the length stays 0 and the fingerprint line is empty.
  X509_digest(cert, EVP_sha256(), fingerprint, &fingerprintLength);
  // For SHA-256 the 32 bytes become 95 characters: pairs of uppercase hex digits joined by colons.
  const std::string hex = platform::HexText(std::span(fingerprint, fingerprintLength), platform::HexCase::kUpper, ':');
  std::string text = "Subject: " + NameText(X509_get_subject_name(cert)) + "\n";
  text += "Issuer: " + NameText(X509_get_issuer_name(cert)) + "\n";
  text += "Serial: " + SerialText(X509_get_serialNumber(cert)) + "\n";
  text += "Valid from: " + TimeText(X509_get0_notBefore(cert)) + "\n";
  text += "Valid to: " + TimeText(X509_get0_notAfter(cert)) + "\n";
  text += std::string("Signature algorithm: ") + algorithm + "\n";
  text += "SHA-256 fingerprint: " + hex + "\n";
  // The certificate is freed only after every getter has run, because the names and times point
  // into it.
  X509_free(cert);
  return text;
}

}  // namespace

void ViewSealCertificate(std::u16string_view name) {
  if (!storage::SealRecordExists(name)) {
    acedAlert(kNoSealText);
    return;
  }
  // The buffer is zero-filled, so stored data shorter than the buffer reads as zeros.
  std::vector<std::uint8_t> stored(storage::kSealDataBufferSize, 0);
  storage::ReadRecordData(name, storage::XrecName(name), stored);
  const storage::SealRecord record = storage::SealRecord::FromStoredData(stored);
  // Only the three version texts the releases wrote select the current layout here; any
  // other text reads the signature length of the earliest layout.
  const std::u16string version = record.version();
  storage::SealRecord current(storage::kCurrentLayout);
  // Only the first kSealRecordSize bytes are copied, so the stored buffer must be at least that
  // large.
  std::memcpy(current.mutableBytes().data(), stored.data(), storage::kSealRecordSize);
  const bool currentLayout = version == u"v1.3.1" || version == u"v1.3" || version == u"v1.0";
  // The length only decides whether a certificate is present; the certificate bytes themselves
  // come from the key text below.
  const std::uint32_t length = currentLayout ? current.u32(storage::kCurrentLayout.signatureLength)
                                             : current.u32(storage::kEarliestLayout.signatureLength);
  if (length == 0) {
    acedAlert(kNoCertificateText);
    return;
  }
  std::vector<std::uint8_t> der;
  // The key text holds base64 of the DER certificate. A failed or empty decode, like an
  // unparseable certificate below, ends the command with no message.
  if (base64Decode(platform::WideToAnsi(current.keyText()), der) <= 0) return;
  const std::optional<std::string> facts = CertificateFacts(der);
  if (!facts) return;
  // The facts are ASCII labels followed by UTF-8 values, converted to UTF-16 with lossy
  // replacement.
  hostMessageBox(acedGetAcadFrame(), platform::Utf8ToUtf16Lossy(*facts).c_str(), u"证书",
                 HOST_MB_OK | HOST_MB_ICONINFORMATION);
}

}  // namespace workflows
