// Network faults against the transport and the client operations above it: connections that
// are refused, reset in the middle of a reply, replies that trickle, replies of a gigabyte and
// redirects. Each ends in the documented status within the transfer time-out, with the reply
// buffer zero-filled and memory bounded by the caller's buffer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cloud/http_transport.h"
#include "cloud/stamp_client.h"
#include "platform/os/codepage.h"
#include "platform/os/testing/fault_server.h"
#include "tests/cloud/client_fixture.h"

namespace cloud {
namespace {

using platform::testing::FaultServer;
using platform::testing::RefusingPort;
using Clock = std::chrono::steady_clock;

// Time-out the tests give the transport, so a trickle or a silent server ends quickly.
constexpr long kTestTimeoutSeconds = 1;
// Longest any faulty transfer may take: the time-out plus room for a slow, shared machine.
constexpr double kMostSeconds = kTestTimeoutSeconds + 3.0;

// A well-formed answer of each kind, so a fault that delivered it anyway would show as success.
const std::string kSealReply = "<Sign><Ret>1</Ret><Msg>ok</Msg></Sign>";
const std::string kLogReply = "{\"code\":0,\"msg\":\"ok\"}";

// One fault: how the server behaves, and where the client is sent.
struct Fault {
  const char* name;
  std::function<void(FaultServer&)> arrange;
  bool refused = false;          // the URL points at a port where nothing listens
  int32_t transportStatus = 0;   // what HttpPost gives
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
      {"refused connection", mode(FaultServer::Mode::kReply), true, kHttpFailed},
      {"reset in the middle of the reply", mode(FaultServer::Mode::kResetMidReply), false, kHttpFailed},
      {"reply trickling one byte per second",
       [](FaultServer& s) {
         s.SetMode(FaultServer::Mode::kTrickle);
         s.SetTrickleInterval(1000);
       },
       false, kHttpFailed},
      {"silent server", mode(FaultServer::Mode::kSilent), false, kHttpFailed},
      {"1 GB reply", mode(FaultServer::Mode::kHugeReply), false, kHttpTooLarge},
      {"endless reply", mode(FaultServer::Mode::kStreamForever), false, kHttpTooLarge},
      {"redirect 301", redirect(301), false, kHttpFailed},
      {"redirect 302", redirect(302), false, kHttpFailed},
      {"redirect 303", redirect(303), false, kHttpFailed},
      {"redirect 307", redirect(307), false, kHttpFailed},
      {"redirect 308", redirect(308), false, kHttpFailed},
  };
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class TransportFaultTest : public ::testing::Test {
 protected:
  std::string UrlFor(const Fault& fault, const std::string& path) const {
    return fault.refused ? "http://127.0.0.1:" + std::to_string(refusingPort_) + path : server_.BaseUrl() + path;
  }

  CurlLibraryUse library_;
  FaultServer server_;
  int refusingPort_ = RefusingPort();
  ProxySetting noProxy_;
};

TEST_F(TransportFaultTest, EachFaultEndsInItsStatusWithinTheTimeOut) {
  TransportOptions options;
  options.timeoutSeconds = kTestTimeoutSeconds;
  for (const Fault& fault : Faults()) {
    server_.SetBody(kSealReply + std::string(200, ' '));
    fault.arrange(server_);
    const uint64_t streamedBefore = server_.StreamedBytes();
    std::vector<char> buffer(5120, '#');
    uint32_t length = static_cast<uint32_t>(buffer.size());
    const Clock::time_point start = Clock::now();
    const int32_t status = HttpPost(UrlFor(fault, "/eseal/get").c_str(), noProxy_, "<x/>", 4, buffer.data(), &length,
                                    options);
    const double seconds = SecondsSince(start);
    EXPECT_EQ(status, fault.transportStatus) << fault.name;
    EXPECT_LT(seconds, kMostSeconds) << fault.name;
    EXPECT_EQ(length, buffer.size()) << fault.name << ": length unchanged";
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(buffer.size(), '\0')) << fault.name;
    // A reply larger than the buffer is dropped as soon as it passes the capacity, not read on.
    EXPECT_LT(server_.StreamedBytes() - streamedBefore, 64u * 1024 * 1024) << fault.name;
  }
}

TEST_F(TransportFaultTest, RedirectIsNotFollowed) {
  FaultServer target;
  target.SetBody(kSealReply);
  server_.SetMode(FaultServer::Mode::kRedirect);
  server_.SetRedirect(302, target.BaseUrl() + "/eseal/get");
  server_.SetBody(kSealReply);
  std::vector<char> buffer(512);
  uint32_t length = static_cast<uint32_t>(buffer.size());
  EXPECT_EQ(HttpGet((server_.BaseUrl() + "/r").c_str(), noProxy_, buffer.data(), &length), kHttpFailed);
  EXPECT_TRUE(target.Requests().empty()) << "the Location was not visited";
  EXPECT_EQ(length, buffer.size());
}

TEST_F(TransportFaultTest, TimeOutBelowOneSecondMeansTheDefault) {
  // A zero or negative setting must not turn into "no time-out at all" (libcurl's meaning of 0).
  TransportOptions options;
  options.timeoutSeconds = 0;
  server_.SetBody("ok");
  std::vector<char> buffer(16);
  uint32_t length = static_cast<uint32_t>(buffer.size());
  EXPECT_EQ(HttpGet((server_.BaseUrl() + "/r").c_str(), noProxy_, buffer.data(), &length, options), kHttpOk);
  EXPECT_EQ(std::string(buffer.data(), length), "ok");
}

// The result codes and messages the callers of the client see for each fault: the seal query
// passes the transport status on, the signing-log upload and the merge query report their own.
class ClientFaultTest : public testing::ClientTest {
 protected:
  void SetUp() override {
    testing::ClientTest::SetUp();
    environment_->settings.transport.timeoutSeconds = kTestTimeoutSeconds;
  }
  void PointAt(const Fault& fault) {
    const std::u16string url =
        fault.refused ? platform::Utf8ToUtf16Lossy("http://127.0.0.1:" + std::to_string(RefusingPort())) : FaultUrl();
    ASSERT_EQ(SetServerUrls(client_, url.c_str(), url.c_str()), kStampOk);
  }
  std::u16string Error() const {
    const char16_t* text = GetLastErrorText(client_);
    return text != nullptr ? text : u"";
  }
};

TEST_F(ClientFaultTest, SealQueryPassesTheTransportStatusOn) {
  for (const Fault& fault : Faults()) {
    fault_.SetBody(kSealReply);
    fault.arrange(fault_);
    PointAt(fault);
    testing::SealSeen seen;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(QuerySeal(client_, 1, u"", u"K", u"S", 5, &testing::RememberSeal, &seen), fault.transportStatus)
        << fault.name;
    EXPECT_LT(SecondsSince(start), kMostSeconds) << fault.name;
    EXPECT_EQ(Error(), u"服务器连接失败！（2）") << fault.name;
    EXPECT_EQ(seen.calls, 0) << fault.name;
  }
}

TEST_F(ClientFaultTest, SigningLogUploadReportsAConnectionFailure) {
  for (const Fault& fault : Faults()) {
    fault_.SetBody(kLogReply);
    fault.arrange(fault_);
    PointAt(fault);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(UploadSignLog(client_, u"{\"a\":1}"), kStampJsonFailed) << fault.name;
    EXPECT_LT(SecondsSince(start), kMostSeconds) << fault.name;
    EXPECT_EQ(Error(), u"服务器连接失败！（Log-2）") << fault.name;
  }
}

TEST_F(ClientFaultTest, MergeQueryPassesTheTransportStatusOn) {
  for (const Fault& fault : Faults()) {
    fault_.SetBody("{\"code\":0,\"data\":{\"a\":1}}");
    fault.arrange(fault_);
    PointAt(fault);
    char buffer[256] = {};
    uint32_t length = sizeof buffer;
    EXPECT_EQ(QuerySealMerge(client_, 3, u"n", u"c", u"k", u"s", buffer, &length), fault.transportStatus)
        << fault.name;
    EXPECT_EQ(Error(), u"服务器连接失败！（Merge-2）") << fault.name;
    EXPECT_EQ(length, sizeof buffer) << fault.name << ": untouched";
  }
}

}  // namespace
}  // namespace cloud
