// The client's own state: addresses, last error and proxy record.
#include "cloud/stamp_client.h"

#include <gtest/gtest.h>

#include "cloud/stamp_client_impl.h"
#include "cloud/testing/fake_environment.h"

namespace cloud {
namespace {

// Each test gets a fresh client over a FakeEnvironment, so the network answer and the clock come
// from plain fields rather than the system.
class StampClientTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = CreateStampClient(std::make_unique<testing::FakeEnvironment>()); }
  void TearDown() override { DestroyStampClient(client_); }
  CStampClient* client_ = nullptr;
};

TEST_F(StampClientTest, AddressesAndLastError) {
  EXPECT_EQ(GetLastErrorText(client_), nullptr) << "no error before the first operation";
  EXPECT_EQ(GetLastErrorText(nullptr), nullptr);
  // An empty base address is refused just like a missing client.
  EXPECT_EQ(SetServerUrls(client_, u"", u"http://log"), kStampBadArgument) << "empty base";
  EXPECT_EQ(SetServerUrls(nullptr, u"http://a", u"http://log"), kStampBadArgument) << "no client";
  ASSERT_EQ(SetServerUrls(client_, u"http://a", u"http://log"), kStampOk);
  // A null log address leaves the one set on the previous line.
  ASSERT_EQ(SetServerUrls(client_, u"http://b", nullptr), kStampOk);
  EXPECT_EQ(client_->baseUrl, u"http://b");
  EXPECT_EQ(client_->logUrl, u"http://log") << "an absent log address keeps the old one";
  // Destroying a null client must do nothing.
  DestroyStampClient(nullptr);
}

TEST_F(StampClientTest, ProxyRecord) {
  struct Case {
    const char* name;
    const char16_t* address;
    const char16_t* port;
    const char16_t* user;
    const char16_t* password;
    int32_t result;
    const char* host;
    int32_t portValue;
  };
  // 300 bytes exceed the user field, so the whole call is refused instead of storing a cut name.
  const std::u16string longUser(300, u'u');
  // The cases run in order on one client. Each refused case expects the host and port of the last
  // accepted case, which shows that a refusal leaves the proxy record unchanged.
  const Case cases[] = {
      {"address and port", u"10.1.2.3", u"8080", u"u", u"p", kStampOk, "http://10.1.2.3", 8080},
      {"port text with a letter first", u"10.1.2.3", u"x8080", u"u", u"p", kStampOk, "http://10.1.2.3", 0},
      {"leading number read", u"proxy", u"3128abc", u"", u"", kStampOk, "http://proxy", 3128},
      {"empty address", u"", u"8080", u"u", u"p", kStampBadProxy, "http://proxy", 3128},
      {"no port", u"10.9.9.9", nullptr, u"u", u"p", kStampBadProxy, "http://proxy", 3128},
      {"user too long for its field", u"10.9.9.9", u"1", longUser.c_str(), u"p", kStampBadProxy, "http://proxy", 3128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetProxy(client_, c.address, c.port, c.user, c.password), c.result) << c.name;
    EXPECT_STREQ(client_->proxy().host, c.host) << c.name;
    EXPECT_EQ(client_->proxy().port, c.portValue) << c.name;
  }
  // No case above touches the switch, so it still has its initial value.
  EXPECT_EQ(client_->proxy().enabled, 0) << "SetProxy leaves the switch alone";
  // A flag of 5 checks that any nonzero value is stored as 1.
  EXPECT_EQ(EnableProxy(client_, 5), kStampOk);
  EXPECT_EQ(client_->proxy().enabled, 1);
  EXPECT_EQ(EnableProxy(client_, 0), kStampOk);
  EXPECT_EQ(client_->proxy().enabled, 0);
}

}  // namespace
}  // namespace cloud
