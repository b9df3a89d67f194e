/*
 * Tests ChooseProxy's decisions and the libcurl transport against a local FaultServer. The
 * transport tests cover reply sizes against the caller's buffer, an endless reply, failed
 * transfers and refused schemes, argument checks, the POST header lines and their order, and a
 * proxy with credentials. Each fixture test holds a CurlLibraryUse, so libcurl's global state is
 * set up before its transfers run.
 */
#include "cloud/http_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/testing/fault_server.h"

namespace cloud {
namespace {

using platform::testing::FaultServer;

// snprintf cuts each text at 255 bytes and always NUL-terminates it, so the fixed fields stay the
// NUL-terminated texts ChooseProxy reads with strnlen.
ProxySetting MakeProxy(bool enabled, const char* host, int port, const char* user, const char* password) {
  ProxySetting proxy;
  proxy.enabled = enabled ? 1 : 0;
  std::snprintf(proxy.host, sizeof proxy.host, "%s", host);
  proxy.port = port;
  std::snprintf(proxy.user, sizeof proxy.user, "%s", user);
  std::snprintf(proxy.password, sizeof proxy.password, "%s", password);
  return proxy;
}

TEST(ChooseProxy, AddressPortAndCredentialsAreDecidedSeparately) {
  struct Case {
    const char* name;
    ProxySetting proxy;
    bool useProxy;
    bool useCredentials;
  };
  // Host and port must both be set for useProxy, and user and password both for useCredentials;
  // "port 0 keeps credentials" shows the two choices are made independently, and "disabled" clears
  // both.
  const Case cases[] = {
      {"full and enabled", MakeProxy(true, "http://10.0.0.1", 8080, "u", "p"), true, true},
      {"port 0 keeps credentials", MakeProxy(true, "http://10.0.0.1", 0, "u", "p"), false, true},
      {"password empty", MakeProxy(true, "http://10.0.0.1", 8080, "u", ""), true, false},
      {"user empty", MakeProxy(true, "http://10.0.0.1", 8080, "", "p"), true, false},
      {"host empty", MakeProxy(true, "", 8080, "u", "p"), false, true},
      {"disabled", MakeProxy(false, "http://10.0.0.1", 8080, "u", "p"), false, false},
  };
  for (const Case& c : cases) {
    const ProxyChoice choice = ChooseProxy(c.proxy);
    EXPECT_EQ(choice.useProxy, c.useProxy) << c.name;
    EXPECT_EQ(choice.useCredentials, c.useCredentials) << c.name;
    // Host and port are only compared when a proxy is chosen, because otherwise ChooseProxy leaves
    // them empty and 0.
    if (choice.useProxy) {
      EXPECT_EQ(choice.host, c.proxy.host) << c.name;
      EXPECT_EQ(choice.port, c.proxy.port) << c.name;
    }
  }
}

// Members are destroyed in reverse order, so library_ is cleaned up last, after the server.
// noProxy_ is all zeros, so ChooseProxy picks neither a proxy nor credentials.
class TransportTest : public ::testing::Test {
 protected:
  CurlLibraryUse library_;
  FaultServer server_;
  ProxySetting noProxy_;
};

TEST_F(TransportTest, ReplySizesAgainstTheBuffer) {
  constexpr uint32_t kCapacity = 64;
  struct Case {
    const char* name;
    size_t bodySize;
    int32_t status;
  };
  // WriteReply refuses only when held + n > capacity, so a 64-byte reply fits and is returned
  // without a terminator, while 65 bytes give kHttpTooLarge.
  const Case cases[] = {
      {"shorter than the buffer", 10, kHttpOk},
      {"empty reply", 0, kHttpOk},
      {"exactly the buffer", kCapacity, kHttpOk},
      {"one byte too many", kCapacity + 1, kHttpTooLarge},
      {"far too large", 100000, kHttpTooLarge},
  };
  for (const Case& c : cases) {
    std::string body(c.bodySize, 'a');
    // The letters cycle a to z, so a shifted or missing byte shows in the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    server_.SetBody(body);
    // The '#' fill shows that Transfer zeroes the whole buffer: after a success the bytes past the
    // reply must be 0, after a failure every byte.
    std::vector<char> buffer(kCapacity, '#');
    uint32_t length = kCapacity;
    const int32_t status = HttpGet((server_.BaseUrl() + "/r").c_str(), noProxy_, buffer.data(), &length);
    EXPECT_EQ(status, c.status) << c.name;
    if (c.status == kHttpOk) {
      EXPECT_EQ(length, c.bodySize) << c.name;
      EXPECT_EQ(std::string(buffer.data(), length), body) << c.name;
      for (size_t i = length; i < kCapacity; ++i) ASSERT_EQ(buffer[i], 0) << c.name << " at " << i;
    } else {
      // Any failure leaves *length at the capacity it had on entry.
      EXPECT_EQ(length, kCapacity) << c.name;
      EXPECT_EQ(std::string(buffer.data(), kCapacity), std::string(kCapacity, '\0')) << c.name;
    }
  }
}

TEST_F(TransportTest, EndlessReplyStopsAtTheCapacity) {
  server_.SetMode(FaultServer::Mode::kStreamForever);
  std::vector<char> buffer(5120);
  uint32_t length = static_cast<uint32_t>(buffer.size());
  // Once the held bytes plus the next chunk exceed 5120, WriteReply returns 0 and libcurl stops
  // the transfer. tooLarge is checked before the curl code, so the status is kHttpTooLarge rather
  // than kHttpFailed.
  EXPECT_EQ(HttpPost((server_.BaseUrl() + "/big").c_str(), noProxy_, "x", 1, buffer.data(), &length), kHttpTooLarge);
  // The client left after the first chunks instead of reading the stream to the end.
  EXPECT_LT(server_.StreamedBytes(), 64u * 1024 * 1024);
}

TEST_F(TransportTest, FailedTransfersGiveStatus3) {
  server_.SetMode(FaultServer::Mode::kDrop);
  std::vector<char> buffer(32, '#');
  uint32_t length = 32;
  EXPECT_EQ(HttpPost((server_.BaseUrl() + "/x").c_str(), noProxy_, "a", 1, buffer.data(), &length), kHttpFailed);
  // The buffer was zeroed before the transfer began, so the dropped connection still leaves it all
  // zero.
  EXPECT_EQ(std::string(buffer.data(), 32), std::string(32, '\0'));

  struct Case {
    const char* name;
    std::string url;
  };
  // The file and ftp schemes are refused because the transport allows only http and https; port 1
  // should have nothing listening, so the connection fails.
  const Case refused[] = {
      {"file scheme", "file:///etc/passwd"},
      {"ftp scheme", "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/x"},
      {"nothing listening", "http://127.0.0.1:1/x"},
  };
  for (const Case& c : refused) {
    length = 32;
    EXPECT_EQ(HttpGet(c.url.c_str(), noProxy_, buffer.data(), &length), kHttpFailed) << c.name;
  }
}

TEST_F(TransportTest, MissingArgumentsGiveStatus1) {
  std::vector<char> buffer(8);
  uint32_t length = 8;
  uint32_t zero = 0;
  const std::string url = server_.BaseUrl();
  EXPECT_EQ(HttpGet(nullptr, noProxy_, buffer.data(), &length), kHttpBadArgument) << "no url";
  EXPECT_EQ(HttpGet(url.c_str(), noProxy_, nullptr, &length), kHttpBadArgument) << "no buffer";
  EXPECT_EQ(HttpGet(url.c_str(), noProxy_, buffer.data(), &zero), kHttpBadArgument) << "capacity 0";
  EXPECT_EQ(HttpPost(url.c_str(), noProxy_, "b", 1, buffer.data(), nullptr), kHttpBadArgument) << "no length";
  // Arguments are checked before any handle is made, and a capacity of 0 counts as missing, so
  // none of these calls reaches the server.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(TransportTest, PostSendsTheFixedHeaderLinesAndGetSendsNone) {
  const char* kLines[] = {"Content-type: application/xml", "Character-Encoding: binary", "Connection: Keep-Alive",
                          "Cache-Control: no-cache", "User-Agent: VEMO-SEAL"};
  server_.SetBody("ok");
  std::vector<char> buffer(16);
  uint32_t length = 16;
  const std::string body = "<Sign>\xe4\xb8\xad</Sign>";
  ASSERT_EQ(HttpPost((server_.BaseUrl() + "/p").c_str(), noProxy_, body.data(), static_cast<uint32_t>(body.size()),
                     buffer.data(), &length),
            kHttpOk);
  const std::string post = server_.LastRequest();
  EXPECT_EQ(post.rfind("POST /p HTTP/1.1\r\n", 0), 0u) << post;
  size_t previous = 0;
  for (const char* line : kLines) {
    const size_t at = post.find(std::string(line) + "\r\n");
    ASSERT_NE(at, std::string::npos) << line;
    // Each line must come after the one before it; curl_slist_append keeps the order of
    // MakeXmlHeaders' list.
    EXPECT_GT(at, previous) << "order of " << line;
    previous = at;
  }
  // The body is sent as raw POST fields with an explicit size, so it must be the last bytes of the
  // request, unchanged.
  EXPECT_EQ(post.substr(post.size() - body.size()), body);

  length = 16;
  ASSERT_EQ(HttpGet((server_.BaseUrl() + "/g").c_str(), noProxy_, buffer.data(), &length), kHttpOk);
  const std::string get = server_.LastRequest();
  EXPECT_EQ(get.rfind("GET /g HTTP/1.1\r\n", 0), 0u) << get;
  for (const char* name : {"Content-type", "Character-Encoding", "Cache-Control", "User-Agent"}) {
    EXPECT_EQ(get.find(name), std::string::npos) << name << " in " << get;
  }
}

TEST_F(TransportTest, EnabledProxyCarriesTheRequestAndItsCredentials) {
  server_.SetBody("via proxy");
  // The proxy is the test server itself. The ':' in the password reaches the proxy header intact
  // because name and password are set separately.
  const ProxySetting proxy = MakeProxy(true, "http://127.0.0.1", server_.port(), "alice", "s:cret");
  std::vector<char> buffer(32);
  uint32_t length = 32;
  ASSERT_EQ(HttpGet("http://seal.invalid/eseal/x", proxy, buffer.data(), &length), kHttpOk);
  EXPECT_EQ(std::string(buffer.data(), length), "via proxy");
  const std::string request = server_.LastRequest();
  // Sent through a proxy, the request line carries the absolute URL; the client never resolves the
  // .invalid host itself.
  EXPECT_EQ(request.rfind("GET http://seal.invalid/eseal/x HTTP/1.1\r\n", 0), 0u) << request;
  // "alice:s:cret" in Base64.
  EXPECT_NE(request.find("Proxy-Authorization: Basic YWxpY2U6czpjcmV0\r\n"), std::string::npos) << request;

  // Switched off, the same record sends the request straight to the server.
  ProxySetting off = proxy;
  // With enabled at 0, ChooseProxy returns an empty choice, so no proxy and no Proxy-Authorization
  // header are used.
  off.enabled = 0;
  length = 32;
  ASSERT_EQ(HttpGet((server_.BaseUrl() + "/direct").c_str(), off, buffer.data(), &length), kHttpOk);
  EXPECT_EQ(server_.LastRequest().rfind("GET /direct HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(server_.LastRequest().find("Proxy-Authorization"), std::string::npos);
}

}  // namespace
}  // namespace cloud
