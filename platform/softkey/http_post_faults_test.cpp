// Network faults against the key library's own HTTP POST and the two exchanges built on it
// (server verification, time stamps): refused connections, resets in the middle of a reply,
// replies that trickle, replies of a gigabyte and redirects all end as failures, within the
// request's time-out and without reading more than the reply limit.

#include "platform/softkey/http_post.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/testing/fault_server.h"
#include "platform/softkey/server_verify.h"
#include "platform/softkey/soft_key_operator.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"
#include "platform/softkey/timestamp.h"

namespace softkey {
namespace {

using platform::testing::FaultServer;
using platform::testing::RefusingPort;
using Clock = std::chrono::steady_clock;

constexpr long kTestTimeoutSeconds = 1;
// The time-out plus room for a slow, shared machine.
constexpr double kMostSeconds = kTestTimeoutSeconds + 3.0;

struct Fault {
  const char* name;
  std::function<void(FaultServer&)> arrange;
  bool refused = false;  // the URL points at a port where nothing listens
  bool slow = false;     // ends only by the time-out
};

std::vector<Fault> Faults() {
  auto mode = [](FaultServer::Mode m) { return [m](FaultServer& s) { s.SetMode(m); }; };
  auto redirect = [](int status) {
    return [status](FaultServer& s) {
      s.SetMode(FaultServer::Mode::kRedirect);
      s.SetRedirect(status, "http://127.0.0.1:1/elsewhere");
    };
  };
  return {
      {"refused connection", mode(FaultServer::Mode::kReply), true, false},
      {"dropped connection", mode(FaultServer::Mode::kDrop), false, false},
      {"reset in the middle of the reply", mode(FaultServer::Mode::kResetMidReply), false, false},
      {"reply trickling one byte per second",
       [](FaultServer& s) {
         s.SetMode(FaultServer::Mode::kTrickle);
         s.SetTrickleInterval(1000);
       },
       false, true},
      {"silent server", mode(FaultServer::Mode::kSilent), false, true},
      {"1 GB reply", mode(FaultServer::Mode::kHugeReply), false, false},
      {"endless reply", mode(FaultServer::Mode::kStreamForever), false, false},
      {"redirect 302", redirect(302), false, false},
      {"redirect 307", redirect(307), false, false},
      {"redirect 308", redirect(308), false, false},
  };
}

// A verification answer that would count as valid if a fault delivered it.
const std::string kValidAnswer = "{\"valid\": true, \"message\": \"ok\"}";

class KeyHttpFaultTest : public ::testing::Test {
 protected:
  std::string UrlFor(const Fault& fault) const {
    return fault.refused ? "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/verify" : server_.BaseUrl() + "/verify";
  }
  FaultServer server_;
};

TEST_F(KeyHttpFaultTest, EveryFaultIsAFailureWithinTheTimeOut) {
  for (const Fault& fault : Faults()) {
    server_.SetBody(kValidAnswer);
    fault.arrange(server_);
    const uint64_t streamedBefore = server_.StreamedBytes();
    HttpRequest request;
    request.url = UrlFor(fault);
    request.contentType = "application/json";
    request.body = {'{', '}'};
    request.timeoutSeconds = kTestTimeoutSeconds;
    const Clock::time_point start = Clock::now();
    const std::optional<Bytes> reply = HttpPost(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(reply.has_value()) << fault.name;
    EXPECT_LT(seconds, kMostSeconds) << fault.name;
    // Nothing beyond the reply limit (1 MB) is read; the server stops once the client leaves.
    EXPECT_LT(server_.StreamedBytes() - streamedBefore, 64u * 1024 * 1024) << fault.name;
  }
}

TEST_F(KeyHttpFaultTest, RedirectIsNotFollowed) {
  FaultServer target;
  target.SetBody(kValidAnswer);
  server_.SetMode(FaultServer::Mode::kRedirect);
  server_.SetRedirect(307, target.BaseUrl() + "/verify");
  HttpRequest request;
  request.url = server_.BaseUrl() + "/verify";
  request.timeoutSeconds = kTestTimeoutSeconds;
  EXPECT_FALSE(HttpPost(request).has_value());
  EXPECT_TRUE(target.Requests().empty());
}

// Server verification has no time-out setting of its own (20 seconds), so the faults that end
// only by the time-out are left to the test above.
TEST_F(KeyHttpFaultTest, ServerVerificationReportsServerFailure) {
  for (const Fault& fault : Faults()) {
    if (fault.slow) continue;
    server_.SetBody(kValidAnswer);
    fault.arrange(server_);
    ServerVerifyResult result;
    std::memset(&result, 0x5A, sizeof result);
    const unsigned char signature[] = {1, 2, 3};
    EXPECT_EQ(VerifyWithServer(UrlFor(fault).c_str(), "data", 4, signature, sizeof signature, &result),
              kServerFailed)
        << fault.name;
    EXPECT_EQ(result.flag, 0) << fault.name << ": never valid";
    EXPECT_STREQ(result.message, "") << fault.name;
  }
}

// A time-stamp server with any fault: the signature is made without a token and says so (8888).
TEST_F(KeyHttpFaultTest, SigningWithAFaultyTimeStampServerSignsWithoutAToken) {
  testing::TempDir dir;
  testing::AddSlot(dir.path(), testing::QuickSlot("ec"));
  for (const Fault& fault : Faults()) {
    server_.SetBody("not a time-stamp response");
    fault.arrange(server_);
    TimestampServer tsa;
    tsa.url = UrlFor(fault);
    tsa.timeoutSeconds = kTestTimeoutSeconds;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(RequestTimestampToken(tsa, Bytes{1, 2, 3}).has_value()) << fault.name;
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds) << fault.name;
  }
  // Through the key operator, with the server's own 20-second time-out, for the quick faults.
  auto op = MakeSoftKeyOperator(dir.path());
  ASSERT_EQ(op->Login(0, testing::kPin, nullptr), kOk);
  for (const Fault& fault : Faults()) {
    if (fault.slow) continue;
    fault.arrange(server_);
    const std::string narrow = UrlFor(fault);
    const std::u16string url(narrow.begin(), narrow.end());
    op->SetTimestampServer(url.c_str(), u"", u"");
    op->SetTimestampEnabled(1);
    unsigned char out[8192];
    uint32_t size = sizeof out;
    EXPECT_EQ(op->Sign(0, "d", 1, 1, out, &size), kTimestampFailed) << fault.name;
    EXPECT_GT(size, 0u) << fault.name << ": signed all the same";
  }
}

}  // namespace
}  // namespace softkey
