// Proxies of the cloud client, seen by a loopback proxy that records what it forwards: the
// environment's proxy when the client has none of its own, no_proxy, and the client's own
// proxy record with its credentials.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/codepage.h"
#include "support/helpers.h"
#include "tests/cloud/client_fixture.h"

namespace cloud::testing {
namespace {

// Sets or removes environment variables for one test and puts the old values back.
class EnvironmentGuard {
 public:
  void Set(const char* name, const char* value) {
    Remember(name);
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~EnvironmentGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  void Remember(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ProxyTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    proxy_.SetMode(FaultServer::Mode::kProxy);
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "no_proxy",
                             "NO_PROXY"}) {
      environment_guard_.Set(name, nullptr);
    }
  }
  int32_t Query() {
    SealSeen seen;
    return QuerySeal(client_, 1, u"", u"KEY-1", u"01A1", 5, &RememberSeal, &seen);
  }
  std::string ErrorText() const {
    const char16_t* text = GetLastErrorText(client_);
    return text == nullptr ? std::string("(none)") : platform::Utf16ToUtf8Lossy(text);
  }
  std::string ServiceAddress() const { return "http://127.0.0.1:" + std::to_string(servicePort_); }

  FaultServer proxy_;
  EnvironmentGuard environment_guard_;
};

TEST_F(ProxyTest, EnvironmentProxyCarriesRequestsUnlessNoProxyExemptsTheService) {
  const std::string proxyUrl = proxy_.BaseUrl();
  environment_guard_.Set("http_proxy", proxyUrl.c_str());
  ASSERT_EQ(Query(), kStampOk) << ErrorText();
  ASSERT_EQ(proxy_.Requests().size(), 1u);
  EXPECT_EQ(proxy_.LastRequest().rfind("POST " + ServiceAddress() + "/cloud/eseal/get?sign=", 0), 0u)
      << proxy_.LastRequest();
  EXPECT_NE(proxy_.LastRequest().find("<CertSN>01A1</CertSN>"), std::string::npos) << "the body is forwarded";

  char merge[1024] = {};
  uint32_t length = sizeof merge;
  EXPECT_EQ(QuerySealMerge(client_, 1, u"", u"1101000000001", u"KEY-1", u"01A1", merge, &length), kStampOk)
      << ErrorText();
  ASSERT_EQ(proxy_.Requests().size(), 2u) << "GET requests go through the proxy too";
  EXPECT_EQ(proxy_.LastRequest().rfind("GET " + ServiceAddress() + "/cloud/eseal/getEsealInfoByCodeAndNameNewTag", 0),
            0u)
      << proxy_.LastRequest();

  environment_guard_.Set("no_proxy", "127.0.0.1");
  EXPECT_EQ(Query(), kStampOk) << ErrorText();
  EXPECT_EQ(proxy_.Requests().size(), 2u) << "no_proxy sends the request direct";
}

TEST_F(ProxyTest, ClientProxyRecordWithCredentials) {
  const std::u16string port = platform::Utf8ToUtf16Lossy(std::to_string(proxy_.port()));
  ASSERT_EQ(SetProxy(client_, u"127.0.0.1", port.c_str(), u"代理用户", u"pa:ss"), kStampOk);

  // Set but not switched on: the transfer goes direct.
  ASSERT_EQ(Query(), kStampOk) << ErrorText();
  EXPECT_TRUE(proxy_.Requests().empty());

  ASSERT_EQ(EnableProxy(client_, 1), kStampOk);
  ASSERT_EQ(Query(), kStampOk) << ErrorText();
  ASSERT_EQ(proxy_.Requests().size(), 1u);
  const std::string request = proxy_.LastRequest();
  EXPECT_EQ(request.rfind("POST " + ServiceAddress() + "/cloud/eseal/get?sign=", 0), 0u) << request;
  // Basic credentials: the name in the ANSI code page, then ":" and the password.
  const std::string credentials = platform::WideToAnsi(u"代理用户") + ":pa:ss";
  const std::string expected = "Proxy-Authorization: Basic " + base64Encode(credentials.data(), credentials.size());
  EXPECT_NE(request.find(expected), std::string::npos) << request;

  // The client's own proxy wins over the environment's.
  FaultServer other;
  other.SetMode(FaultServer::Mode::kProxy);
  const std::string otherUrl = other.BaseUrl();
  environment_guard_.Set("http_proxy", otherUrl.c_str());
  ASSERT_EQ(Query(), kStampOk) << ErrorText();
  EXPECT_EQ(proxy_.Requests().size(), 2u);
  EXPECT_TRUE(other.Requests().empty());
}

}  // namespace
}  // namespace cloud::testing
