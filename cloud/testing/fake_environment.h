// A ClientEnvironment for tests: the network answer, the clock and the settings are plain
// fields the test sets; the client owns the object, the test keeps a pointer to change it.
#pragma once

#include <memory>

#include "cloud/client_environment.h"

namespace cloud::testing {

class FakeEnvironment final : public ClientEnvironment {
 public:
  bool NetworkAlive(const std::vector<std::string>&) override { return networkAlive; }
  int64_t Now() override { return now; }
  ClientSettings Settings() override { return settings; }

  bool networkAlive = true;
  int64_t now = 1700000000;
  ClientSettings settings;
};

}  // namespace cloud::testing
