/*
 * Serves the key library's IKeyOperator calls from one PKCS#11 token. Certificates are listed by
 * index, and logins and signatures go to the token. Seal files and key information come from the
 * token's data objects. Entries() opens the token at the first call that needs a certificate and
 * keeps the certificate list read then for the operator's lifetime, so every index refers to that
 * first snapshot. Data objects, however, are read afresh on each call. A token that cannot be
 * opened leaves the operator with no certificates.
 */
#include "platform/pkcs11/token_key_operator.h"

#include <cstring>

#include "platform/os/codepage.h"
#include "platform/softkey/cms_signature.h"
#include "platform/softkey/device.h"
#include "platform/softkey/operator_buffers.h"
#include "platform/softkey/server_verify.h"
#include "platform/softkey/seal_picture_record.h"
#include "platform/softkey/seseal.h"
#include "platform/softkey/status.h"
#include "platform/softkey/text.h"

namespace pkcs11 {

namespace {

using namespace softkey;

class TokenKeyOperator final : public IKeyOperator {
 public:
  explicit TokenKeyOperator(TokenSettings settings) : settings_(std::move(settings)) {}
  // Wipes the stored timestamp password before the string is destroyed.
  ~TokenKeyOperator() override { WipeString(server_.password); }

  // The first call of any index-taking method opens the token, so this count is fixed from then
  // on.
  int GetCertCount(int) override { return static_cast<int>(Entries().size()); }

  std::u16string GetCert(int index) override {
    const TokenCertificate* entry = Entry(index);
    if (entry == nullptr) return {};
    // The certificate goes out as DER, then Base64, then widened to UTF-16.
    return platform::Utf8ToUtf16Lossy(Base64Encode(CertToDer(entry->cert.get())));
  }

  // A token keeps one certificate per key here; encryption certificates are not carried.
  std::u16string GetEncCert(int) override { return {}; }

  void SetTimestampEnabled(int enabled) override { timestampEnabled_ = enabled != 0; }

  void SetTimestampServer(const char16_t* url, const char16_t* user, const char16_t* password) override {
    server_.url = NarrowFromWide(url);
    server_.user = NarrowFromWide(user);
    // The previous password is wiped before the new one is assigned.
    WipeString(server_.password);
    server_.password = NarrowFromWide(password);
  }

  int64_t GetKeyTime() override { return 0; }

  // The login covers the whole token: the index is only checked for range, so a login through one
  // index lets every index sign. A null PIN reports kBadArgument even when the index is also bad,
  // and both failures report -1 retries.
  int Login(int index, const char* pin, int* retriesLeft) override {
    if (Entry(index) == nullptr || pin == nullptr) {
      if (retriesLeft != nullptr) *retriesLeft = -1;
      return pin == nullptr ? kBadArgument : kNoSuchSlot;
    }
    std::string pinText = CanonicalPinFromAnsi(pin);
    const int status = token_->Login(pinText, retriesLeft);
    // The converted PIN copy is wiped as soon as the token has taken it.
    WipeString(pinText);
    return status;
  }

  // The checks run in a fixed order: arguments, index, SM2 certificate, login, then the key. An
  // SM2 certificate is therefore refused with kWrongAlgorithm even without a login.
  int Sign(int index, const char* data, uint32_t length, int, unsigned char* out, uint32_t* outLength) override {
    if (outLength == nullptr || (data == nullptr && length > 0)) return kBadArgument;
    const TokenCertificate* entry = Entry(index);
    if (entry == nullptr) return kNoSuchSlot;
    if (IsSm2Cert(entry->cert.get())) return kWrongAlgorithm;
    if (!token_->LoggedIn()) return kNotLoggedIn;
    PkeyPtr key = token_->PrivateKey(entry->id);
    // The key found by id must match the certificate's public key. A missing or mismatched key
    // counts as a damaged slot, and the OpenSSL error queue is cleared so its entries do not
    // surface in later calls.
    if (!key || EVP_PKEY_eq(key.get(), X509_get0_pubkey(entry->cert.get())) != 1) {
      ClearOpensslErrors();
      return kSlotCorrupt;
    }
    Bytes signature;
    int status = SignCms(key.get(), entry->cert.get(), reinterpret_cast<const unsigned char*>(data), length,
                         Server(), signature);
    // A failed timestamp still leaves a usable signature. It is copied out, and kTimestampFailed
    // is returned unless the copy itself fails.
    if (status != kOk && status != kTimestampFailed) return status;
    int copied = CopyOut(signature, out, outLength);
    return copied != kOk ? copied : status;
  }

  // A null buffer asks for the size only. Either way, the seal must parse first.
  int GetSealData(int index, unsigned char* buffer, uint32_t* size) override {
    if (size == nullptr) return kBadArgument;
    const TokenCertificate* entry = Entry(index);
    if (entry == nullptr) return kNoSuchSlot;
    bool failed = false;
    auto seal = token_->ReadData(entry->id, kSealDataLabel, &failed);
    SESeal parsed;
    if (!seal || !ParseSeal(seal->data(), seal->size(), parsed)) {
      *size = 0;
      // A missing seal gives kNoSealData. A read failure or an unparsable seal gives kSlotCorrupt.
      // *size is 0 in both cases.
      return seal || failed ? kSlotCorrupt : kNoSealData;
    }
    if (buffer == nullptr) {
      *size = static_cast<uint32_t>(seal->size());
      return kOk;
    }
    return CopyOut(*seal, buffer, size);
  }

  // Errors come back as negated status codes. A missing seal.json returns kOk with the record left
  // cleared.
  int GetSealPicture(int index, SealPictureRecord* record) override {
    if (record == nullptr) return -static_cast<int>(kBadArgument);
    const TokenCertificate* entry = Entry(index);
    if (entry == nullptr) return -static_cast<int>(kNoSuchSlot);
    // The record is cleared first, so a certificate without seal files yields empty texts. The
    // capacity this returns is handed to the fill.
    const int32_t capacity = ClearSealPictureRecord(record);
    bool failed = false;
    auto json = token_->ReadData(entry->id, kSealJsonLabel, &failed);
    if (!json) return failed ? -static_cast<int>(kSlotCorrupt) : kOk;
    auto picture = token_->ReadData(entry->id, kSealPictureLabel, &failed);
    return FillSealPictureRecord(std::string(json->begin(), json->end()), picture, capacity, record);
  }

  // Never signs. After the argument and index checks, it always reports kWrongAlgorithm with
  // kNoSm2OnToken as the reason.
  int SignSm2(int index, const char* data, uint32_t length, const char*, unsigned char*, uint32_t* outLength,
              char* error, int* errorSize) override {
    if (outLength == nullptr || (data == nullptr && length > 0)) {
      SetError(error, errorSize, "bad arguments");
      return kBadArgument;
    }
    if (Entry(index) == nullptr) {
      SetError(error, errorSize, "no such certificate on the token");
      return kNoSuchSlot;
    }
    SetError(error, errorSize, kNoSm2OnToken);
    return kWrongAlgorithm;
  }

  int GetKeyInfo(int index, char* buffer, uint32_t* size) override {
    if (size == nullptr) return kBadArgument;
    const TokenCertificate* entry = Entry(index);
    if (entry == nullptr) return kNoSuchSlot;
    bool failed = false;
    auto info = token_->ReadData(entry->id, kKeyInfoLabel, &failed);
    // Only a read failure is an error; an absent object falls back to the standard key type below.
    if (failed) return kSlotCorrupt;
    // A key put on the token by other software carries no key information: a standard key.
    static const std::string kStandard = "{\"keytype\":\"standard\"}";
    Bytes bytes = info ? *info : Bytes(kStandard.begin(), kStandard.end());
    return CopyOut(bytes, reinterpret_cast<unsigned char*>(buffer), size);
  }

  int VerifyOnServer(const char* url, const char* data, uint32_t length, const unsigned char* signature,
                     uint32_t signatureLength, ServerVerifyResult* result) override {
    return VerifyWithServer(url, data, length, signature, signatureLength, result);
  }

 private:
  // The token's certificates, read once when the token is first opened.
  const std::vector<TokenCertificate>& Entries() {
    // opened_ is set before the attempt, so a failed open is never retried and the operator stays
    // empty.
    if (!opened_) {
      opened_ = true;
      std::string error;
      token_ = Token::Open(settings_, &error);
      if (token_) entries_ = token_->Certificates();
    }
    return entries_;
  }

  const TokenCertificate* Entry(int index) {
    const auto& entries = Entries();
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return nullptr;
    return &entries[static_cast<size_t>(index)];
  }

  // Timestamping needs both the flag, which is on by default, and a non-empty URL. Otherwise
  // SignCms gets null and signs without a timestamp.
  const TimestampServer* Server() const { return timestampEnabled_ && !server_.url.empty() ? &server_ : nullptr; }

  TokenSettings settings_;
  bool opened_ = false;
  std::shared_ptr<Token> token_;
  std::vector<TokenCertificate> entries_;
  bool timestampEnabled_ = true;
  TimestampServer server_;
};

}  // namespace

std::unique_ptr<IKeyOperator> MakeTokenKeyOperator(const TokenSettings& settings) {
  return std::make_unique<TokenKeyOperator>(settings);
}

}  // namespace pkcs11

extern "C" void SetTokenModule(const char* module, const char* label) {
  // A null module or label is stored as an empty string.
  pkcs11::SetProcessTokenSettings({module != nullptr ? module : "", label != nullptr ? label : ""});
}
