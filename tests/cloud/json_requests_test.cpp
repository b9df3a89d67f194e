// The merge query and the signing-log upload, against sealcloud and against bad replies.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/os/codepage.h"
#include "tests/cloud/client_fixture.h"

namespace cloud::testing {
namespace {

// A null last-error text becomes "(none)", so the text can be compared and printed without
// dereferencing null.
std::u16string ErrorText(CStampClient* client) {
  const char16_t* text = GetLastErrorText(client);
  return text == nullptr ? u"(none)" : text;
}

using JsonRequestTest = ClientTest;

TEST_F(JsonRequestTest, MergeQueryReturnsTheSealDataFromTheService) {
  // The buffer is prefilled with '#'. length goes in as the capacity and comes back as the number
  // of bytes written.
  std::vector<char> buffer(8192, '#');
  uint32_t length = 8192;
  ASSERT_EQ(QuerySealMerge(client_, 1, u"名", u"1101000000001", u"KEY-1", u"01A1", buffer.data(), &length), kStampOk)
      << platform::Utf16ToUtf8Lossy(ErrorText(client_));
  // The client returns the text in the ANSI code page, so the expected JSON is converted the same
  // way before comparing. Its members appear sorted by key and end with a line feed.
  const std::string expected = platform::WideToAnsi(
      u"{\"CreditCode\":\"91110000MA0000001X\",\"SignApp\":\"1,4\",\"SignCode\":\"1101000000001\",\"SignName\":"
      u"\"测试单位公章\",\"SignType\":\"单位专用章\",\"UnitName\":\"测试单位 & 子公司\"}\n");
  EXPECT_EQ(std::string(buffer.data(), length), expected);
  EXPECT_EQ(buffer[length], '#') << "no terminator is added";
}

TEST_F(JsonRequestTest, MergeQueryAddressDependsOnTheKeyType) {
  // A second fault server stands in as the log address, so the test can see which address each key
  // type uses.
  FaultServer logServer;
  logServer.SetBody("{\"code\":0}");
  fault_.SetBody("{\"code\":0}");
  SetServerUrls(client_, FaultUrl().c_str(), platform::Utf8ToUtf16Lossy(logServer.BaseUrl()).c_str());
  struct Case {
    const char* name;
    int32_t keyType;
    const FaultServer* expected;
  };
  // Key types 1 and 2 go to the log address and key type 3 to the base address. The path and query
  // are the same in every case.
  const Case cases[] = {{"key type 1", 1, &logServer}, {"key type 2", 2, &logServer}, {"key type 3", 3, &fault_}};
  for (const Case& c : cases) {
    const size_t before = c.expected->Requests().size();
    std::vector<char> buffer(64);
    uint32_t length = 64;
    EXPECT_EQ(QuerySealMerge(client_, c.keyType, u"n", u"A B&c=1", u"k/1", u"01", buffer.data(), &length), kStampOk)
        << c.name;
    ASSERT_EQ(c.expected->Requests().size(), before + 1) << c.name;
    // Only the request line, up to the first CRLF, is compared.
    const std::string line = c.expected->LastRequest().substr(0, c.expected->LastRequest().find("\r\n"));
    // Reserved characters in the arguments are percent-encoded: the space becomes %20, & %26, =
    // %3D and / %2F.
    EXPECT_EQ(line, "GET /eseal/getEsealInfoByCodeAndNameNewTag/1/10?esealCode=A%20B%26c%3D1&signSn=01&keyType=" +
                        std::to_string(c.keyType) + "&oid=k%2F1 HTTP/1.1")
        << c.name;
  }
}

// The rule shown: the data must be strictly shorter than the capacity. With capacity 100, the 100
// bytes fail with 1 and length reports the 100 bytes needed; with capacity 101 they fit. Other
// failures leave length at the capacity. A reply with no code counts as success. A nonzero code is
// returned as the result with msg as the error text.
TEST_F(JsonRequestTest, MergeRepliesGiveTheirCodes) {
  // The reply buffer holds 5120 bytes, so the capacity rule is shown with a small buffer:
  // "\"" + text + "\"" + "\n" is 100 bytes.
  const std::string text(97, 'x');
  struct Case {
    const char* name;
    std::string reply;
    uint32_t capacity;
    int32_t result;
    std::string data;  // expected buffer content on success
    uint32_t length;   // expected length when the data is set or too long
    std::u16string error;
  };
  const Case cases[] = {
      {"members sorted, line feed", R"({"code":0,"data":{"b":1,"a":"x"}})", 64, kStampOk, "{\"a\":\"x\",\"b\":1}\n", 16,
       u""},
      {"comments allowed", "/* c */ {\"data\":[1,2]} // end", 64, kStampOk, "[1,2]\n", 6, u""},
      {"data exactly the capacity", R"({"code":0,"data":")" + text + R"("})", 100, 1, "", 100,
       u"分配空间不足！（Merge）"},
      {"data one byte under the capacity", R"({"code":0,"data":")" + text + R"("})", 101, kStampOk,
       "\"" + text + "\"\n", 100, u""},
      {"service error", R"({"code":5,"msg":"印章已冻结"})", 64, 5, "", 64, u"印章已冻结"},
      {"not JSON", "<Sign/>", 64, kStampJsonFailed, "", 64, u"json数据解析失败！（Merge）"},
      {"not an object", "[0]", 64, kStampJsonFailed, "", 64, u"json数据解析失败！（Merge）"},
      {"code is text", R"({"code":"x"})", 64, kStampJsonFailed, "", 64, u"json数据解析失败！（Merge）"},
      {"huge code", R"({"code":123456789012345678901234567890})", 64, kStampJsonFailed, "", 64,
       u"json数据解析失败！（Merge）"},
      {"deep nesting", std::string(2000, '[') + std::string(2000, ']'), 64, kStampJsonFailed, "", 64,
       u"json数据解析失败！（Merge）"},
      {"reply over 5120 bytes", std::string(5121, ' '), 64, kHttpTooLarge, "", 64, u"服务器连接失败！（Merge-2）"},
  };
  for (const Case& c : cases) {
    // Each case re-points the client at the fault server with its own reply.
    ServeFault(c.reply);
    std::vector<char> buffer(c.capacity, '#');
    uint32_t length = c.capacity;
    EXPECT_EQ(QuerySealMerge(client_, 1, u"n", u"c", u"k", u"s", buffer.data(), &length), c.result) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    if (c.result == kStampOk) {
      EXPECT_EQ(std::string(buffer.data(), length), c.data) << c.name;
    } else {
      EXPECT_EQ(ErrorText(client_), c.error) << c.name;
      // The prefilled '#' shows that no failure writes into the caller's buffer.
      EXPECT_EQ(buffer[0], '#') << c.name << ": buffer untouched";
    }
  }
}

// The service appends each log as one line of logFile_, without the log text's trailing newline,
// so two uploads give two lines.
TEST_F(JsonRequestTest, SignLogIsKeptByTheServiceOneLinePerLog) {
  const std::u16string log = u"{\"guid\":\"20240501083000\",\"operateRemark\":\"成功\",\"operateType\":1}\n";
  ASSERT_EQ(UploadSignLog(client_, log.c_str()), kStampOk) << platform::Utf16ToUtf8Lossy(ErrorText(client_));
  ASSERT_EQ(UploadSignLog(client_, log.c_str()), kStampOk);
  std::ifstream in(logFile_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "{\"guid\":\"20240501083000\",\"operateRemark\":\"成功\",\"operateType\":1}");

  // For a malformed log the service's own code and message are passed back unchanged.
  EXPECT_EQ(UploadSignLog(client_, u"not json"), 4002) << "the service refuses a malformed log";
  EXPECT_EQ(ErrorText(client_), u"日志格式错误");
}

// For the log upload, "{}" with no code counts as success. An oversized reply gives
// kStampJsonFailed here, where the merge query gives kHttpTooLarge.
TEST_F(JsonRequestTest, SignLogFailures) {
  struct Case {
    const char* name;
    std::string reply;
    int32_t result;
    std::u16string error;
  };
  const Case cases[] = {
      {"empty object counts as success", "{}", kStampOk, u""},
      {"service error", R"({"code":12,"msg":"拒绝"})", 12, u"拒绝"},
      {"not JSON", "oops", kStampJsonFailed, u"json数据解析失败！（Log）"},
      {"reply too large", std::string(6000, ' '), kStampJsonFailed, u"服务器连接失败！（Log-2）"},
  };
  for (const Case& c : cases) {
    ServeFault(c.reply);
    EXPECT_EQ(UploadSignLog(client_, u"{}"), c.result) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorText(client_), c.error) << c.name;
    }
  }
  // The last request is the final upload from the loop. It is a POST to the log path, sent with
  // the VEMO-SEAL user agent.
  const std::string request = fault_.LastRequest();
  EXPECT_EQ(request.rfind("POST /comm/signetLog/add HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("User-Agent: VEMO-SEAL"), std::string::npos);

  // With the network reported down, both calls fail before sending, and the error texts carry the
  // -1 suffix.
  environment_->networkAlive = false;
  EXPECT_EQ(UploadSignLog(client_, u"{}"), kStampJsonFailed);
  EXPECT_EQ(ErrorText(client_), u"服务器连接失败！（Log-1）");
  std::vector<char> buffer(8);
  uint32_t length = 8;
  EXPECT_EQ(QuerySealMerge(client_, 1, u"", u"", u"", u"", buffer.data(), &length), kStampJsonFailed);
  EXPECT_EQ(ErrorText(client_), u"服务器连接失败！（Merge-1）");
  // This still returns kStampBadArgument while the network is down, so a null argument is detected
  // before the network check.
  EXPECT_EQ(QuerySealMerge(client_, 1, u"", nullptr, u"", u"", buffer.data(), &length), kStampBadArgument);
  EXPECT_EQ(UploadSignLog(client_, nullptr), kStampBadArgument);
}

}  // namespace
}  // namespace cloud::testing
