/*
 * Tests the URL host parsing, the local-host check, and the override in front of IsNetworkAlive.
 */
#include "platform/os/network.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UrlHost, FindsTheHostPart) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://127.0.0.1:8080/seal/api", "127.0.0.1"},
      {"https://Seal.Example.com/x?y=1", "Seal.Example.com"},
      {"http://user:pw@localhost:99/", "localhost"},
      {"http://[::1]:8080/a", "::1"},
      {"http://[::1", ""},
      {"127.0.0.2/path", "127.0.0.2"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
}

TEST(IsLocalHost, KnowsLoopbackAndNothingElseWithoutLookups) {
  EXPECT_TRUE(IsLocalHost("localhost"));
  EXPECT_TRUE(IsLocalHost("LocalHost"));
  EXPECT_TRUE(IsLocalHost("127.0.0.1"));
  EXPECT_TRUE(IsLocalHost("127.5.6.7"));
  EXPECT_TRUE(IsLocalHost("::1"));
  EXPECT_FALSE(IsLocalHost("192.0.2.1"));  // documentation range, never assigned here
  EXPECT_FALSE(IsLocalHost("seal.example.com"));
  EXPECT_FALSE(IsLocalHost(""));
}

TEST(IsNetworkAlive, OverrideForcesTheAnswer) {
  SetNetworkAliveOverride(false);
  // A forced false wins even over a service that runs on this machine.
  EXPECT_FALSE(IsNetworkAlive({"http://127.0.0.1/"}));
  SetNetworkAliveOverride(true);
  EXPECT_TRUE(IsNetworkAlive({}));
  // Resets the override, so that later tests probe the machine again.
  SetNetworkAliveOverride(std::nullopt);
  // Probing: a service on this machine is always reachable.
  EXPECT_TRUE(IsNetworkAlive({"http://127.0.0.1:1/", "http://localhost/"}));
}

}  // namespace
}  // namespace platform
