/*
 * Implements IKeyOperator over a software key device: a folder whose slot subfolders hold
 * certificate, encrypted key, seal and key-info files. Each call re-resolves the folder and
 * re-lists its slots, so an index means whichever slot folder is at that position in the listing
 * at that moment. Login checks a PIN and remembers it per slot folder. Sign and SignSm2 later
 * decrypt the key with that PIN through UnlockKey, make a CMS or SES signature, and copy it into
 * the caller's buffer. The exported C functions create such an operator, or a PKCS#11 token
 * operator when a token module is configured, and release it.
 */
#include "platform/softkey/soft_key_operator.h"

#include <cstring>
#include <map>

#include "platform/os/codepage.h"
#include "platform/pkcs11/token_key_operator.h"
#include "platform/softkey/cms_signature.h"
#include "platform/softkey/device.h"
#include "platform/softkey/operator_buffers.h"
#include "platform/softkey/file_io.h"
#include "platform/softkey/pin_guard.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/seal_picture_record.h"
#include "platform/softkey/server_verify.h"
#include "platform/softkey/ses_signature.h"
#include "platform/softkey/status.h"
#include "platform/softkey/text.h"

namespace softkey {

namespace {

class SoftKeyOperator final : public IKeyOperator {
 public:
  explicit SoftKeyOperator(std::string deviceDir) : deviceDir_(std::move(deviceDir)) {}
  ~SoftKeyOperator() override {
    // The remembered PINs and the server password are wiped before the object is destroyed.
    for (auto& [slot, pin] : pins_) WipeString(pin);
    WipeString(server_.password);
  }

  // The argument is ignored; the count is the number of slot folders listed right now.
  int GetCertCount(int) override { return static_cast<int>(Slots().size()); }

  std::u16string GetCert(int index) override { return CertText(index, kCertFile); }
  std::u16string GetEncCert(int index) override { return CertText(index, kEncCertFile); }

  void SetTimestampEnabled(int enabled) override { timestampEnabled_ = enabled != 0; }

  void SetTimestampServer(const char16_t* url, const char16_t* user, const char16_t* password) override {
    server_.url = NarrowFromWide(url);
    server_.user = NarrowFromWide(user);
    // The previous password is wiped before it is replaced.
    WipeString(server_.password);
    server_.password = NarrowFromWide(password);
  }

  int64_t GetKeyTime() override { return ReadDeviceClock(Folder()); }

  int Login(int index, const char* pin, int* retriesLeft) override {
    std::string slot = SlotDir(index);
    if (slot.empty() || pin == nullptr) {
      // For a missing slot or a null PIN, the retry count is -1, since no attempt was made.
      if (retriesLeft != nullptr) *retriesLeft = -1;
      return slot.empty() ? kNoSuchSlot : kBadArgument;
    }
    std::string pinText = CanonicalPinFromAnsi(pin);
    LoginResult r = LoginSlot(slot, pinText);
    if (retriesLeft != nullptr) *retriesLeft = r.retriesLeft;
    // Any remembered PIN for this slot is dropped before the new result is stored, so a failed
    // login also ends an earlier good one.
    auto it = pins_.find(slot);
    if (it != pins_.end()) {
      WipeString(it->second);
      pins_.erase(it);
    }
    // The decrypted key is dropped here; signing decrypts it again with the remembered PIN.
    r.key.reset();
    // The PIN is stored only on kOk, and it is keyed by slot folder rather than by index.
    if (r.status == kOk) pins_[slot] = pinText;
    WipeString(pinText);
    return r.status;
  }

  int Sign(int index, const char* data, uint32_t length, int, unsigned char* out, uint32_t* outLength) override {
    if (outLength == nullptr || (data == nullptr && length > 0)) return kBadArgument;
    X509Ptr cert;
    PkeyPtr key;
    int status = UnlockKey(index, cert, key);
    if (status != kOk) return status;
    // SM2 slots must use SignSm2; this path makes CMS signatures for other keys only.
    if (IsSm2Cert(cert.get())) return kWrongAlgorithm;
    Bytes signature;
    status = SignCms(key.get(), cert.get(), reinterpret_cast<const unsigned char*>(data), length, Server(), signature);
    key.reset();
    // A failed time stamp still yields a signature, which is copied out with kTimestampFailed
    // returned. If the copy itself fails, the copy's code wins.
    if (status != kOk && status != kTimestampFailed) return status;
    int copied = CopyOut(signature, out, outLength);
    return copied != kOk ? copied : status;
  }

  int GetSealData(int index, unsigned char* buffer, uint32_t* size) override {
    if (size == nullptr) return kBadArgument;
    std::string slot = SlotDir(index);
    if (slot.empty()) return kNoSuchSlot;
    auto seal = ReadSlotFile(slot, kSealDerFile, kMaxSealSize);
    if (!seal) {
      *size = 0;
      // A seal file that exists but cannot be read is damage, not absence.
      return FileExists(JoinPath(slot, kSealDerFile)) ? kSlotCorrupt : kNoSealData;
    }
    SESeal parsed;
    // The seal is parsed before its size is reported. A file that does not parse therefore gives
    // kSlotCorrupt and size 0, even for a size query.
    if (!ParseSeal(seal->data(), seal->size(), parsed)) {
      *size = 0;
      return kSlotCorrupt;
    }
    if (buffer == nullptr) {
      *size = static_cast<uint32_t>(seal->size());
      return kOk;
    }
    // When the buffer is too small, the result is kBufferTooSmall and the needed size is written
    // back to *size.
    return CopyOut(*seal, buffer, size);
  }

  int GetSealPicture(int index, SealPictureRecord* record) override {
    // Errors here are negated status codes, so callers test for a negative result; no seal at all
    // still returns kOk with empty texts.
    if (record == nullptr) return -static_cast<int>(kBadArgument);
    std::string slot = SlotDir(index);
    if (slot.empty()) return -static_cast<int>(kNoSuchSlot);
    // The record is cleared first, and the picture capacity returned by the clear is kept for
    // filling.
    int32_t capacity = ClearSealPictureRecord(record);
    auto json = ReadTextFileCapped(JoinPath(slot, kSealJsonFile), kMaxSmallFileSize);
    if (!json) {
      // No seal on this slot: empty texts, so the caller looks for the seal elsewhere. A seal
      // file that exists but cannot be read is damage, not absence.
      return FileExists(JoinPath(slot, kSealJsonFile)) ? -static_cast<int>(kSlotCorrupt) : kOk;
    }
    // The picture file is optional; the record is filled from the JSON texts together with
    // whatever picture was read.
    return FillSealPictureRecord(*json, ReadSlotFile(slot, kSealPictureFile, kMaxSealSize), capacity, record);
  }

  int SignSm2(int index, const char* data, uint32_t length, const char*, unsigned char* out, uint32_t* outLength,
              char* error, int* errorSize) override {
    if (outLength == nullptr || (data == nullptr && length > 0)) {
      SetError(error, errorSize, "bad arguments");
      return kBadArgument;
    }
    X509Ptr cert;
    PkeyPtr key;
    int status = UnlockKey(index, cert, key);
    if (status != kOk) {
      SetError(error, errorSize, status == kNotLoggedIn ? "not logged in" : "slot unreadable");
      return status;
    }
    if (!IsSm2Cert(cert.get())) {
      SetError(error, errorSize, "not an SM2 slot");
      return kWrongAlgorithm;
    }
    // The slot folder is looked up again. A missing seal.der gives kNoSealData, because an SES
    // signature needs the electronic seal.
    auto seal = ReadSlotFile(SlotDir(index), kSealDerFile, kMaxSealSize);
    if (!seal) {
      SetError(error, errorSize, "no electronic seal on this slot");
      return kNoSealData;
    }
    Bytes signature;
    status = SignSes(key.get(), cert.get(), *seal, reinterpret_cast<const unsigned char*>(data), length, Server(),
                     signature);
    key.reset();
    // On a time-stamp failure the error text is set, but the signature is still copied out and
    // kTimestampFailed is returned.
    if (status == kTimestampFailed) {
      // The electronic signature is made without its time-stamp field; as for other
      // certificates, the caller decides whether it stands.
      SetError(error, errorSize, "time-stamp server failed; signed without a time stamp");
    } else if (status != kOk) {
      SetError(error, errorSize, "signing failed");
      return status;
    }
    int copied = CopyOut(signature, out, outLength);
    if (copied != kOk) SetError(error, errorSize, "signature buffer too small");
    // Same precedence as in Sign: a copy failure overrides the signing status.
    return copied != kOk ? copied : status;
  }

  int GetKeyInfo(int index, char* buffer, uint32_t* size) override {
    if (size == nullptr) return kBadArgument;
    std::string slot = SlotDir(index);
    if (slot.empty()) return kNoSuchSlot;
    auto text = ReadTextFileCapped(JoinPath(slot, kKeyInfoFile), kMaxSmallFileSize);
    // Unlike a missing seal, a missing key-info file counts as corruption.
    if (!text) return kSlotCorrupt;
    Bytes bytes(text->begin(), text->end());
    return CopyOut(bytes, reinterpret_cast<unsigned char*>(buffer), size);
  }

  int VerifyOnServer(const char* url, const char* data, uint32_t length, const unsigned char* signature,
                     uint32_t signatureLength, ServerVerifyResult* result) override {
    // Passed straight through; no slot or login is involved.
    return VerifyWithServer(url, data, length, signature, signatureLength, result);
  }

 private:
  // The folder is resolved on every call, so it can change while the operator exists.
  std::string Folder() const { return ResolveDeviceFolder(deviceDir_); }
  std::vector<std::string> Slots() const { return ListSlotDirs(Folder()); }

  std::string SlotDir(int index) const {
    auto slots = Slots();
    // An out-of-range index gives an empty string, which the callers treat as no such slot.
    if (index < 0 || static_cast<size_t>(index) >= slots.size()) return {};
    return slots[static_cast<size_t>(index)];
  }

  std::u16string CertText(int index, const char* file) {
    std::string slot = SlotDir(index);
    if (slot.empty()) return {};
    auto der = ReadSlotFile(slot, file, kMaxCertSize);
    if (!der) return {};
    // The certificate's DER bytes are returned as Base64 text in UTF-16; a missing slot or file
    // gives an empty string.
    return platform::Utf8ToUtf16Lossy(Base64Encode(*der));
  }

  // Returns nullptr when time stamps are turned off or no URL has been set.
  const TimestampServer* Server() const { return timestampEnabled_ && !server_.url.empty() ? &server_ : nullptr; }

  // The slot's certificate and its key decrypted with the PIN of the last login.
  int UnlockKey(int index, X509Ptr& cert, PkeyPtr& key) {
    std::string slot = SlotDir(index);
    if (slot.empty()) return kNoSuchSlot;
    auto pin = pins_.find(slot);
    if (pin == pins_.end()) return kNotLoggedIn;
    cert = ReadSlotCert(slot);
    auto encrypted = ReadSlotFile(slot, kKeyFile, kMaxSmallFileSize);
    // The checks run in order: slot, remembered PIN, then files. A missing certificate or key file
    // is reported as corruption.
    if (!cert || !encrypted) return kSlotCorrupt;
    key = DecryptPrivateKey(*encrypted, pin->second);
    // The decrypted key must match the certificate's public key. A key that fails to decrypt or
    // does not match is reported as kSlotCorrupt, not as a wrong PIN.
    if (!key || EVP_PKEY_eq(key.get(), X509_get0_pubkey(cert.get())) != 1) {
      key.reset();
      ClearOpensslErrors();
      return kSlotCorrupt;
    }
    return kOk;
  }

  std::string deviceDir_;
  std::map<std::string, std::string> pins_;  // slot folder -> PIN of the last good login
  // Time stamps are on by default, but Server also needs a URL before one is requested.
  bool timestampEnabled_ = true;
  TimestampServer server_;
};

}  // namespace

std::unique_ptr<IKeyOperator> MakeSoftKeyOperator(const std::string& deviceDir) {
  return std::make_unique<SoftKeyOperator>(deviceDir);
}

}  // namespace softkey

// The second argument is not used, and the token settings are resolved again on each call.
extern "C" int CreateKeyOpertor(IKeyOperator** out, const char16_t*) {
  if (out == nullptr) return softkey::kBadArgument;
  // A token module, when one is set, takes the place of the software key device folder.
  const pkcs11::TokenSettings token = pkcs11::ResolveTokenSettings();
  *out = token.module.empty() ? softkey::MakeSoftKeyOperator().release()
                              : pkcs11::MakeTokenKeyOperator(token).release();
  return softkey::kOk;
}

// Deletes whichever operator CreateKeyOpertor returned, through the base pointer.
extern "C" void ReleaseKeyOpertor(IKeyOperator* op) { delete op; }

// A null path is passed on as an empty string.
extern "C" void SetKeyDeviceFolder(const char* path) { softkey::SetProcessDeviceFolder(path != nullptr ? path : ""); }
