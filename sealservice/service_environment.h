// What the seal-and-key service needs from its surroundings, behind one interface so that
// tests can hand in their own profile files, cloud client and clock.
//
// The service owns its environment for its whole life and calls it from the host's main thread.
// The key device is not part of it: the key library finds its device folder itself
// (SetKeyDeviceFolder, $SEALCAD_UKEY or the user's data folder).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cloud/stamp_client.h"
#include "config/profile_config.h"

namespace sealservice {

class ServiceEnvironment {
 public:
  virtual ~ServiceEnvironment() = default;
  // The two profile files; read afresh at every access by CProfileConfig itself.
  virtual const CProfileConfig& Config() = 0;
  // The module's own folder, ending in "/", handed to the key library.
  virtual std::u16string ModuleFolder() = 0;
  // A new cloud client; the service destroys it with cloud::DestroyStampClient.
  virtual cloud::CStampClient* CreateClient() = 0;
  // The computer's clock, seconds since 1970 (UTC).
  virtual int64_t Now() = 0;
};

// The real surroundings: CProfileConfig::Instance(), the folder of the module holding this
// code, a client reading the module profile, and the system clock.
std::unique_ptr<ServiceEnvironment> MakeSystemServiceEnvironment();

}  // namespace sealservice
