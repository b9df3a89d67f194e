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

// Opens a locked slot again when the administrator PIN matches the verifier stored at creation.
// Returns kOk, kWrongPin, or kSlotCorrupt when the slot has no administrator PIN.
int UnlockSlot(const std::string& slotDir, const std::string& adminPin);

}  // namespace softkey
