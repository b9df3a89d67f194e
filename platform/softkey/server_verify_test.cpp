/*
 * Tests VerifyWithServer against a local HTTP server built on httplib that answers with a fixed
 * status and body and records the request it received. They check the request's JSON encoding and
 * content type, how replies map to return codes and the flag, and that overlong reply fields are
 * cut and terminated.
 */
#include "platform/softkey/server_verify.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/os/codepage.h"
#include "platform/softkey/status.h"
#include "platform/softkey/text.h"

namespace softkey {
namespace {

// A verification server on 127.0.0.1 that answers every request with a fixed reply and keeps
// the last request body.
class FakeVerifyServer {
 public:
  FakeVerifyServer(int status, std::string reply) {
    server_.Post("/verify", [this, status, reply](const httplib::Request& req, httplib::Response& res) {
      lastBody_ = req.body;
      lastType_ = req.get_header_value("Content-Type");
      res.status = status;
      res.set_content(reply, "application/json");
    });
    // Binding to any free port on the loopback address lets tests run side by side without fixed
    // ports.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to 500 times 5 ms, about 2.5 seconds, for the listener thread to start before a
    // test posts to it.
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~FakeVerifyServer() {
    // stop must come before join, since listen_after_bind only returns once the server is stopped.
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/verify"; }
  // Written by the handler on the server thread; the tests read them only after VerifyWithServer
  // has returned with the reply.
  std::string lastBody_, lastType_;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST(ServerVerify, RequestCarriesDataAndSignatureAndTheReplyFillsTheBlock) {
  FakeVerifyServer server(200, R"({"valid": true, "certificate": "TUlJQg==", "timeStampText": "dG9rZW4=",
                                   "timeStampTime": 1700000000, "message": "验证通过"})");
  auto result = std::make_unique<ServerVerifyResult>();
  const unsigned char sig[] = {1, 2, 3};
  ASSERT_EQ(VerifyWithServer(server.Url().c_str(), "abc", 3, sig, 3, result.get()), kOk);
  EXPECT_EQ(result->flag, 1);
  EXPECT_STREQ(result->certificate, "TUlJQg==");
  EXPECT_STREQ(result->timeStampText, "dG9rZW4=");
  EXPECT_EQ(result->timeStampTime, 1700000000);
  EXPECT_EQ(platform::AnsiToWide(result->message), u"验证通过");

  Json::Value request;
  ASSERT_TRUE(Json::Reader().parse(server.lastBody_, request));
  // Base64 of "abc" is "YWJj" and of the bytes 1, 2, 3 is "AQID".
  EXPECT_EQ(request["data"].asString(), "YWJj");
  EXPECT_EQ(request["signature"].asString(), "AQID");
  EXPECT_EQ(server.lastType_, "application/json");
}

TEST(ServerVerify, BadRepliesAreServerFailures) {
  struct Case {
    const char* name;
    int status;
    const char* reply;
    int expected;
  };
  const Case cases[] = {
      {"invalid signature", 200, R"({"valid": false, "message": "bad"})", kOk},
      {"HTTP error", 500, R"({"valid": true})", kServerFailed},
      {"not JSON", 200, "<html>", kServerFailed},
      {"no verdict", 200, R"({"message": "?"})", kServerFailed},
      {"verdict not a boolean", 200, R"({"valid": "yes"})", kServerFailed},
  };
  for (const Case& c : cases) {
    FakeVerifyServer server(c.status, c.reply);
    auto result = std::make_unique<ServerVerifyResult>();
    // Filling the block with 0x55 makes a flag of 0 prove that VerifyWithServer zeroed it, not the
    // allocation.
    std::memset(result.get(), 0x55, sizeof *result);
    EXPECT_EQ(VerifyWithServer(server.Url().c_str(), "a", 1, reinterpret_cast<const unsigned char*>("s"), 1,
                               result.get()),
              c.expected)
        << c.name;
    EXPECT_EQ(result->flag, 0) << c.name << ": never valid unless the server said so";
  }
}

TEST(ServerVerify, OverlongFieldsAreCutAndTerminated) {
  std::string longCert(40000, 'A');
  FakeVerifyServer server(200, R"({"valid": true, "certificate": ")" + longCert + R"("})");
  auto result = std::make_unique<ServerVerifyResult>();
  ASSERT_EQ(VerifyWithServer(server.Url().c_str(), "a", 1, reinterpret_cast<const unsigned char*>("s"), 1,
                             result.get()),
            kOk);
  // The 40000-character certificate is cut to the field's size minus one and terminated.
  EXPECT_EQ(std::strlen(result->certificate), sizeof result->certificate - 1);
  // A key absent from the reply leaves its field empty.
  EXPECT_EQ(result->timeStampText[0], '\0');
}

}  // namespace
}  // namespace softkey
