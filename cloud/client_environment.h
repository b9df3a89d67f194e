// What the cloud client needs from its surroundings, behind one interface so that tests can
// hand it a fake: the network-alive check, the clock and the client's settings.
//
// A client owns its environment for its whole life and calls it from the client's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/http_transport.h"

namespace cloud {

// The request-signing key used when the profile names none.
inline constexpr char16_t kDefaultRequestKey[] = u"__XqT(7Wz4Lb=#__Rm2K8Wd3";

struct ClientSettings {
  std::u16string requestKey = kDefaultRequestKey;  // "SERVER"/"RequestKey"
  TransportOptions transport;                      // "SERVER"/"CaFile", "SERVER"/"HttpTrace"
};

class ClientEnvironment {
 public:
  virtual ~ClientEnvironment() = default;
  // True when the service may be reachable; false stops a request before any connection.
  // serviceUrls are the client's current addresses (ANSI code page).
  virtual bool NetworkAlive(const std::vector<std::string>& serviceUrls) = 0;
  // Seconds since 1970-01-01 UTC.
  virtual int64_t Now() = 0;
  // Read afresh for every request, so a profile edit takes effect at the next one.
  virtual ClientSettings Settings() = 0;
};

// The real surroundings: the platform's network probe, the system clock and the module
// profile of CProfileConfig::Instance().
std::unique_ptr<ClientEnvironment> MakeSystemEnvironment();

}  // namespace cloud
