/*
 * Implements ClientEnvironment with the real system: the platform's network probe, std::time for
 * the clock and the module profile read through CProfileConfig on each Settings call.
 */
#include "cloud/client_environment.h"

#include <ctime>

#include "cloud/server_keys.h"
#include "config/profile_config.h"
#include "platform/os/network.h"

namespace cloud {
namespace {

class SystemEnvironment final : public ClientEnvironment {
 public:
  bool NetworkAlive(const std::vector<std::string>& serviceUrls) override {
    return platform::IsNetworkAlive(serviceUrls);
  }
  int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
  ClientSettings Settings() override { return ReadClientSettings(CProfileConfig::Instance()); }
};

}  // namespace

// Each call returns a new object; it holds no state, so each client can own one of its own.
std::unique_ptr<ClientEnvironment> MakeSystemEnvironment() { return std::make_unique<SystemEnvironment>(); }

}  // namespace cloud
