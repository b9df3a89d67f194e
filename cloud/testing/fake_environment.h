// A ClientEnvironment for tests: the network answer, the clock and the settings are plain
// fields the test sets; the client owns the object, the test keeps a pointer to change it.
#pragma once

#include <memory>

#include "cloud/client_environment.h"

namespace cloud::testing {

class FakeEnvironment final : public ClientEnvironment {
 public:
  bool NetworkAlive(const std::vector<std::string>&) override { return networkAlive; }
  // Every reading advances the clock by `tick` seconds, so that two readings within one
  // request differ as they may on a real clock at a second boundary.
  int64_t Now() override {
    ++clockReadings;
    const int64_t reading = now;
    now += tick;
    return reading;
  }
  ClientSettings Settings() override { return settings; }

  bool networkAlive = true;
  int64_t now = 1700000000;
  int64_t tick = 0;
  int clockReadings = 0;
  ClientSettings settings;
};

}  // namespace cloud::testing
