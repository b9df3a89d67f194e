#include "platform/softkey/pin_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/softkey/device.h"
#include "platform/softkey/file_io.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/provision.h"
#include "platform/softkey/status.h"

namespace softkey {

namespace {

inline constexpr int kMaxRetries = 99;

// Holds an exclusive advisory lock on the slot's lock file for its lifetime.
class SlotLock {
 public:
  explicit SlotLock(const std::string& slotDir) {
    fd_ = ::open(JoinPath(slotDir, kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SlotLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool ParseNumber(const std::string& text, size_t& pos, int& out) {
  size_t start = pos;
  int v = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
    v = v * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  out = v;
  return true;
}

}  // namespace

static RetryCounter ReadCounterFile(const std::string& path) {
  auto text = ReadTextFileCapped(path, 32);
  if (!text) return {};
  std::string t = *text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  size_t pos = 0;
  RetryCounter c;
  if (!ParseNumber(t, pos, c.left) || pos >= t.size() || t[pos] != '/') return {};
  ++pos;
  if (!ParseNumber(t, pos, c.max) || pos != t.size()) return {};
  if (c.max < 1 || c.max > kMaxRetries || c.left > c.max) return {};
  return c;
}

static bool WriteCounterFile(const std::string& path, RetryCounter counter) {
  std::string text = std::to_string(counter.left) + "/" + std::to_string(counter.max) + "\n";
  return WriteFileAtomic(path, text);
}

RetryCounter ReadRetryCounter(const std::string& slotDir) { return ReadCounterFile(JoinPath(slotDir, kRetriesFile)); }

bool WriteRetryCounter(const std::string& slotDir, RetryCounter counter) {
  return WriteCounterFile(JoinPath(slotDir, kRetriesFile), counter);
}

RetryCounter ReadAdminRetryCounter(const std::string& slotDir) {
  const std::string path = JoinPath(slotDir, kAdminRetriesFile);
  if (!FileExists(path)) return RetryCounter{kAdminRetries, kAdminRetries};
  return ReadCounterFile(path);
}

bool WriteAdminRetryCounter(const std::string& slotDir, RetryCounter counter) {
  return WriteCounterFile(JoinPath(slotDir, kAdminRetriesFile), counter);
}

// The login proper; the caller holds the slot's lock.
static LoginResult LoginLocked(const std::string& slotDir, const std::string& pin) {
  LoginResult result;
  auto encrypted = ReadSlotFile(slotDir, kKeyFile, kMaxSmallFileSize);
  X509Ptr cert = ReadSlotCert(slotDir);
  // A slot whose key or certificate cannot be read cannot check a PIN; no try is spent on it.
  if (!encrypted || !IsEncryptedKey(*encrypted) || !cert) {
    result.status = kSlotCorrupt;
    return result;
  }
  RetryCounter counter = ReadRetryCounter(slotDir);
  if (counter.left <= 0) {
    result.status = kSlotLocked;
    result.retriesLeft = 0;
    return result;
  }
  RetryCounter lowered{counter.left - 1, counter.max};
  if (!WriteRetryCounter(slotDir, lowered)) {
    result.status = kIoError;
    return result;
  }
  PkeyPtr key = DecryptPrivateKey(*encrypted, pin);
  bool right = key && EVP_PKEY_eq(key.get(), X509_get0_pubkey(cert.get())) == 1;
  ClearOpensslErrors();
  if (key && !right) {
    // The key opened with this PIN but belongs to another certificate: the slot's files do not
    // belong together. That is damage, not a wrong PIN, so the try is given back.
    WriteRetryCounter(slotDir, counter);
    result.status = kSlotCorrupt;
    return result;
  }
  if (!right) {
    result.status = kWrongPin;
    result.retriesLeft = lowered.left;
    return result;
  }
  // The PIN is right: the try is given back. Should that write fail, the login still stands and
  // the slot simply keeps one try fewer.
  WriteRetryCounter(slotDir, RetryCounter{counter.max, counter.max});
  result.status = kOk;
  result.retriesLeft = counter.max;
  result.key = std::move(key);
  return result;
}

LoginResult LoginSlot(const std::string& slotDir, const std::string& pin) {
  SlotLock lock(slotDir);
  if (!lock.held()) {
    LoginResult result;
    result.status = kIoError;
    return result;
  }
  return LoginLocked(slotDir, pin);
}

int PinLength(const std::string& pin) {
  int count = 0;
  for (unsigned char c : pin)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

int SlotMinPinLength(const std::string& slotDir, int fallback) {
  auto text = ReadTextFileCapped(JoinPath(slotDir, kPinMinLengthFile), 16);
  if (!text) return fallback;
  const int length = std::atoi(text->c_str());
  return length >= 1 && length <= 64 ? length : fallback;
}

int ChangeSlotPin(const std::string& slotDir, const std::string& oldPin, const std::string& newPin,
                  int* retriesLeft) {
  if (retriesLeft != nullptr) *retriesLeft = -1;
  if (newPin.size() > 64 || PinLength(newPin) < SlotMinPinLength(slotDir, kDefaultMinPinLength)) return kPinTooShort;
  SlotLock lock(slotDir);
  if (!lock.held()) return kIoError;
  LoginResult login = LoginLocked(slotDir, oldPin);
  if (retriesLeft != nullptr) *retriesLeft = login.retriesLeft;
  if (login.status != kOk) return login.status;
  auto encrypted = ReadSlotFile(slotDir, kKeyFile, kMaxSmallFileSize);
  auto encEncrypted = ReadSlotFile(slotDir, kEncKeyFile, kMaxSmallFileSize);
  if (!encrypted || !encEncrypted) return kSlotCorrupt;
  // A change cut short after the encryption key was rewritten leaves that key under the new
  // PIN and the signing key under the old one; running the change again completes it.
  PkeyPtr encKey = DecryptPrivateKey(*encEncrypted, oldPin);
  if (!encKey) encKey = DecryptPrivateKey(*encEncrypted, newPin);
  ClearOpensslErrors();
  if (!encKey) return kSlotCorrupt;
  const int iterations = KdfIterations(*encrypted);
  Bytes p8 = EncryptPrivateKey(login.key.get(), newPin, iterations);
  Bytes encP8 = EncryptPrivateKey(encKey.get(), newPin, iterations);
  login.key.reset();
  encKey.reset();
  if (p8.empty() || encP8.empty()) return kIoError;
  // The signing key is written last: until it is, the old PIN still opens the slot.
  if (!WriteFileAtomic(JoinPath(slotDir, kEncKeyFile), encP8) || !WriteFileAtomic(JoinPath(slotDir, kKeyFile), p8)) {
    return kIoError;
  }
  return kOk;
}

int UnlockSlot(const std::string& slotDir, const std::string& adminPin, int* retriesLeft) {
  if (retriesLeft != nullptr) *retriesLeft = -1;
  auto verifier = ReadTextFileCapped(JoinPath(slotDir, kAdminPinFile), 512);
  if (!verifier) return kSlotCorrupt;
  SlotLock lock(slotDir);
  if (!lock.held()) return kIoError;
  const RetryCounter admin = ReadAdminRetryCounter(slotDir);
  if (admin.left <= 0) {
    if (retriesLeft != nullptr) *retriesLeft = 0;
    return kSlotLocked;
  }
  const RetryCounter lowered{admin.left - 1, admin.max};
  if (!WriteAdminRetryCounter(slotDir, lowered)) return kIoError;
  if (!CheckPinVerifier(*verifier, adminPin)) {
    if (retriesLeft != nullptr) *retriesLeft = lowered.left;
    return kWrongPin;
  }
  WriteAdminRetryCounter(slotDir, RetryCounter{admin.max, admin.max});
  if (retriesLeft != nullptr) *retriesLeft = admin.max;
  RetryCounter counter = ReadRetryCounter(slotDir);
  int max = counter.max;
  if (max <= 0) {
    // The counter file itself was damaged; its maximum is recorded beside it at creation.
    auto text = ReadTextFileCapped(JoinPath(slotDir, kRetriesMaxFile), 16);
    max = text ? std::atoi(text->c_str()) : 0;
    if (max < 1 || max > kMaxRetries) max = 5;
  }
  return WriteRetryCounter(slotDir, RetryCounter{max, max}) ? kOk : kIoError;
}

}  // namespace softkey
