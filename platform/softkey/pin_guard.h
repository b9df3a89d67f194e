// PIN login with a persistent retry counter per slot.
//
// The counter file holds "<left>/<max>". A login first lowers the counter on disk (atomically,
// flushed) and only then checks the PIN; a right PIN restores the full count. So a process that
// is killed during the check has spent the try. A counter at 0 locks the slot: even the right
// PIN is refused until an administrator unlocks it. A counter file that is missing or cannot be
// read as "<left>/<max>" with left <= max counts as locked, never as full. Logins on one slot are
// serialised across processes by an advisory lock on the slot's ".lock" file.
#pragma once

#include <string>

#include "platform/softkey/ossl.h"

namespace softkey {

struct RetryCounter {
  int left = 0;
  int max = 0;
};

// The slot's counter; a corrupt or missing file gives {0, 0} (locked).
RetryCounter ReadRetryCounter(const std::string& slotDir);
bool WriteRetryCounter(const std::string& slotDir, RetryCounter counter);

struct LoginResult {
  int status = 0;        // KeyStatus
  int retriesLeft = -1;  // as the key operator reports it
  PkeyPtr key;           // the decrypted signing key on success; drop it as soon as possible
};

// Checks the PIN of a slot as described above.
LoginResult LoginSlot(const std::string& slotDir, const std::string& pin);

// Length of a PIN in characters (UTF-8 code points), as length rules count it.
int PinLength(const std::string& pin);

// The shortest PIN a slot accepts when its PIN is changed: the length recorded when it was
// made, or `fallback` for a slot made before lengths were recorded.
int SlotMinPinLength(const std::string& slotDir, int fallback);

// Changes the PIN of a slot. The old PIN is checked as a login is, spending a try when it is
// wrong and refused on a locked slot; when it is right both private keys are encrypted anew
// with the new PIN (same key derivation strength as before). Returns kOk, kWrongPin
// (*retriesLeft: tries left), kSlotLocked, kSlotCorrupt, kPinTooShort or kIoError.
int ChangeSlotPin(const std::string& slotDir, const std::string& oldPin, const std::string& newPin,
                  int* retriesLeft = nullptr);

// Wrong administrator PINs a slot allows before its administrator PIN locks for good.
inline constexpr int kAdminRetries = 10;

// The administrator PIN's counter ("<left>/<max>" in its own file). A slot made before the
// counter existed has no file and counts as full; a file that cannot be read counts as locked.
RetryCounter ReadAdminRetryCounter(const std::string& slotDir);
bool WriteAdminRetryCounter(const std::string& slotDir, RetryCounter counter);

// Opens a locked slot again when the administrator PIN matches the verifier stored at creation.
// Like a login, an attempt first lowers the administrator counter on disk and a right PIN
// restores it; at 0 the administrator PIN is locked and only making the slot anew (ukeytool
// create) gives a usable slot again. Returns kOk, kWrongPin (*retriesLeft: attempts left),
// kSlotLocked, or kSlotCorrupt when the slot has no administrator PIN.
int UnlockSlot(const std::string& slotDir, const std::string& adminPin, int* retriesLeft = nullptr);

}  // namespace softkey
