// Upgrade notice, pop-up page and push message, against sealcloud and bad replies.
#include <gtest/gtest.h>

#include <cstring>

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

using NoticeTest = ClientTest;

// Each query is checked against the values set in SampleData.
TEST_F(NoticeTest, ServiceNoticesFillTheRecords) {
  UpgradeInfo upgrade{};
  ASSERT_EQ(QueryUpgrade(client_, u"1.0.0", &upgrade), kStampOk) << platform::Utf16ToUtf8Lossy(ErrorText(client_));
  EXPECT_EQ(std::u16string(upgrade.version), u"2.0.0");
  EXPECT_EQ(std::u16string(upgrade.fileUrl), u"http://127.0.0.1/setup.exe");
  EXPECT_EQ(std::u16string(upgrade.description), u"新版本");
  // upgrade is 1 here, where the service offers a newer version than the one passed in.
  EXPECT_EQ(upgrade.upgrade, 1);

  PopWebInfo pop{};
  // QueryPopWeb returns the reply's Ret value, here 7, rather than kStampOk.
  EXPECT_EQ(QueryPopWeb(client_, &pop), 7) << "the result is the reply's Ret";
  EXPECT_EQ(pop.enable, 1);
  EXPECT_EQ(pop.id, 9);
  EXPECT_EQ(pop.width, 300);
  EXPECT_EQ(std::u16string(pop.jumpUrl), u"http://127.0.0.1/jump?a=1&b=2");

  PushMessage push{};
  ASSERT_EQ(QueryPushMessage(client_, &push), kStampOk);
  // "EventTrigger" maps to kind 1, "AfterSign" to trigger 1, "WebContent" to kind 1 with a
  // PushWebContent record, and "JumpWebPage" to action 0.
  EXPECT_EQ(push.triggerKind, 1);
  ASSERT_NE(push.trigger, nullptr);
  EXPECT_EQ(*push.trigger, 1) << "AfterSign";
  EXPECT_EQ(push.contentKind, 1);
  ASSERT_NE(push.content, nullptr);
  const auto* web = static_cast<const PushWebContent*>(push.content);
  EXPECT_EQ(std::u16string(web->url), u"http://127.0.0.1/news");
  EXPECT_EQ(std::u16string(web->buttonName), u"查看");
  EXPECT_EQ(web->actionType, 0);
  EXPECT_EQ(std::u16string(push.date), u"2024-05-01");
  // FreePushMessage releases the allocated parts and sets content to null.
  FreePushMessage(&push);
  EXPECT_EQ(push.content, nullptr);
}

TEST_F(NoticeTest, UpgradeAndPopWebFailuresLeaveTheRecords) {
  struct Case {
    const char* name;
    std::string reply;
    int32_t upgrade;
    int32_t pop;
    std::u16string popError;
  };
  const std::string fullPop =
      "<Enable>1</Enable><Id>2</Id><Width>3</Width><Height>4</Height><ShowUrl>s</ShowUrl>";
  // With Ret 0 the upgrade query returns kStampRefused, and the pop-up query returns 0, so its
  // record is not checked. Without Ret the pop-up query gives kStampJsonFailed and the "(3)" text.
  // A missing or 1024-character JumpUrl gives kStampMissingElement from both queries.
  const Case cases[] = {
      {"Ret 0", "<R><Msg>old</Msg><Ret>0</Ret>" + fullPop + "<JumpUrl>j</JumpUrl></R>", kStampRefused, 0, u""},
      {"no Ret", "<R><Msg>m</Msg>" + fullPop + "<JumpUrl>j</JumpUrl></R>", kStampMissingElement, kStampJsonFailed,
       u"服务器连接失败！（3）"},
      {"no JumpUrl", "<R><Msg>m</Msg><Ret>1</Ret>" + fullPop + "</R>", kStampMissingElement, kStampMissingElement,
       u"查找XML节点(JumpUrl)失败!"},
      {"JumpUrl too long", "<R><Msg>m</Msg><Ret>1</Ret>" + fullPop + "<JumpUrl>" + std::string(1024, 'j') +
                               "</JumpUrl></R>",
       kStampMissingElement, kStampMissingElement, u"XML节点(JumpUrl)内容过长"},
  };
  for (const Case& c : cases) {
    ServeFault(c.reply);
    UpgradeInfo upgrade;
    // Filling the record with 0x5A bytes makes any write visible. An untouched int32 field reads
    // 0x5A5A5A5A.
    std::memset(&upgrade, 0x5A, sizeof upgrade);
    EXPECT_EQ(QueryUpgrade(client_, u"1", &upgrade), c.upgrade) << c.name;
    EXPECT_EQ(upgrade.upgrade, 0x5A5A5A5A) << c.name << ": upgrade record unchanged";
    PopWebInfo pop;
    std::memset(&pop, 0x5A, sizeof pop);
    EXPECT_EQ(QueryPopWeb(client_, &pop), c.pop) << c.name;
    if (c.pop != 0) {
      EXPECT_EQ(pop.id, 0x5A5A5A5A) << c.name << ": pop-up record unchanged";
      EXPECT_EQ(ErrorText(client_), c.popError) << c.name;
    }
  }
  // Both queries went to the fault server. The last request is the pop-up GET, with no query
  // string.
  EXPECT_EQ(fault_.LastRequest().rfind("GET /GetPopWeb HTTP/1.1", 0), 0u);
}

TEST_F(NoticeTest, PushMessageKinds) {
  struct Case {
    const char* name;
    std::string reply;
    int32_t triggerKind;
    int32_t trigger;  // -2: no trigger integer
    int32_t contentKind;
    int32_t actionType;  // for a content record
  };
  // TimeTrigger maps to kind 0 with its Time as the integer. EventTrigger without Data maps to
  // kind 1 with trigger -1. An unknown trigger type maps to 255 with no integer. TextContent maps
  // to kind 0, and ActionType "Other" to -1. An unknown content type maps to 255 with null
  // content.
  const Case cases[] = {
      {"time trigger, text content",
       "<P><Trigger><Type>TimeTrigger</Type><Data><Time>1230</Time></Data></Trigger><Content><Type>TextContent</Type>"
       "<Data><Text>t</Text><Button><Name>n</Name><ActionType>Other</ActionType></Button></Data></Content></P>",
       0, 1230, 0, -1},
      {"event trigger without data, unknown content",
       "<P><Trigger><Type>EventTrigger</Type></Trigger><Content><Type>Video</Type></Content></P>", 1, -1, 255, 0},
      {"unknown trigger, nothing else", "<P><Trigger><Type>Sometime</Type></Trigger></P>", 255, -2, 77, 0},
  };
  for (const Case& c : cases) {
    ServeFault(c.reply);
    PushMessage push{};
    // With no Content element the kind is left as it was, which is why the test seeds it with 77
    // and the third case expects 77 back.
    push.contentKind = 77;
    ASSERT_EQ(QueryPushMessage(client_, &push), kStampOk) << c.name;
    EXPECT_EQ(push.triggerKind, c.triggerKind) << c.name;
    if (c.trigger == -2) {
      EXPECT_EQ(push.trigger, nullptr) << c.name;
    } else {
      ASSERT_NE(push.trigger, nullptr) << c.name;
      EXPECT_EQ(*push.trigger, c.trigger) << c.name;
    }
    EXPECT_EQ(push.contentKind, c.contentKind) << c.name;
    if (c.contentKind == 0) {
      const auto* text = static_cast<const PushTextContent*>(push.content);
      ASSERT_NE(text, nullptr) << c.name;
      EXPECT_EQ(std::u16string(text->text), u"t") << c.name;
      EXPECT_EQ(text->actionType, c.actionType) << c.name;
    } else {
      EXPECT_EQ(push.content, nullptr) << c.name;
    }
    // Each message is freed before the next case reuses the variable.
    FreePushMessage(&push);
  }
}

TEST_F(NoticeTest, UpgradeVersionTravelsEncoded) {
  // The reply's Ret 0 makes the query fail, so its result is ignored; only the request it sent is
  // checked.
  ServeFault("<R><Msg>m</Msg><Ret>0</Ret></R>");
  UpgradeInfo upgrade{};
  QueryUpgrade(client_, u"1.0&x=1", &upgrade);
  const std::string request = fault_.LastRequest();
  // The version is percent-encoded into the query string of a POST whose body is empty.
  EXPECT_EQ(request.rfind("POST /upgradeSoft/getDownloadInformation?version=1.0%26x%3D1 HTTP/1.1\r\n", 0), 0u)
      << request;
  EXPECT_NE(request.find("Content-Length: 0\r\n"), std::string::npos) << request;
}

}  // namespace
}  // namespace cloud::testing
