// The choices of the signing dialog that outlive it: kept from one signing to the next until
// the module is unloaded, and read by the sign and revoke commands. Process-wide; main thread
// only. The PIN stays in memory only: it is never written anywhere, and its characters are
// overwritten when it is forgotten, replaced or wiped at unload.
#pragma once

#include <string>
#include <vector>

namespace ui {

struct RememberedValues {
  bool RememberPin = false;                   // "checkRememberPin" at the last confirmation
  std::u16string SavedPin;                    // PIN typed at the last confirmation
  // The key device the saved PIN belongs to, as the sign command names it (its certificates).
  // The PIN is offered again only to the same device.
  std::u16string PinDevice;
  std::u16string LastKeyName;                 // entry chosen at the last confirmation
  std::vector<std::u16string> ProtectedLayers;  // layers marked at the last confirmation
};

RememberedValues& Remembered();

// Sets RememberPin to false and wipes SavedPin (the sign command calls it when the key device
// refuses the PIN; choosing another seal in the dialog does it too).
void ForgetPin();
// Wipes every remembered value; the module calls it when it is unloaded.
void WipeRememberedValues();
// Overwrites the characters of |text| before emptying it, so the old value does not linger in
// freed memory.
void WipeText(std::u16string& text);

}  // namespace ui
