// Which PKCS#11 token the key library uses instead of the software key device folder.
//
// A token is reached through its vendor's PKCS#11 module (a shared library) and, when the
// module shows several tokens, picked by its label. The settings come from the environment
// ($SEALCAD_PKCS11_MODULE, $SEALCAD_PKCS11_TOKEN: what `sealcad --pkcs11-module --token` sets),
// else from the process-wide settings the seal service takes from the module profile
// (SetTokenModule). An empty module means: no token, use the software key device.
#pragma once

#include <string>

namespace pkcs11 {

struct TokenSettings {
  std::string module;  // path of the PKCS#11 module; empty: no token
  std::string label;   // token label; empty: the only token present
};

TokenSettings ResolveTokenSettings();
void SetProcessTokenSettings(const TokenSettings& settings);

}  // namespace pkcs11
