// The remembered PIN belongs to one key device, named by its certificates: the sign and revoke
// dialogs offer it again only while that device is the one present. Main thread only.
#pragma once

#include <string>

#include "sealservice/sign_interface.h"

namespace workflows {

// The device as the remembered PIN names it: its certificates in order. Another device put
// where this one was has other certificates. The service's selected certificate is kept.
std::u16string DeviceIdentity(sealservice::ISign& service);

// Forgets the remembered PIN unless it was accepted by the device `identity` names.
void ForgetPinOfAnotherDevice(const std::u16string& identity);

// Records that the remembered PIN was accepted by the device `identity` names.
void TiePinToDevice(const std::u16string& identity);

}  // namespace workflows
