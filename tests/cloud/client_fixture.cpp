/*
 * Sets up each client test against a live sealcloud service running inside the test process. SetUp
 * names a per-test log file, starts the service with the sample seal table on a port the system
 * chooses, and creates a stamp client that owns a fake environment. It then points both of the
 * client's addresses at the service. TearDown destroys the client, stops the service and deletes
 * the log file. ServeFault redirects the client to the fault server for replies the service never
 * gives, and RememberSeal is a seal callback that records what it receives into a SealSeen.
 */
#include "tests/cloud/client_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/os/codepage.h"

namespace cloud::testing {

// context must point to a SealSeen. Each call increments the count and overwrites the record and
// picture, so after several calls only the last one is kept. The callback always returns 0.
int32_t RememberSeal(void* context, CStampClient*, const SealQueryRecord* record, const char* picture) {
  auto* seen = static_cast<SealSeen*>(context);
  ++seen->calls;
  seen->record = *record;
  seen->picture = picture;
  return 0;
}

// "02B2" and "03C3" start as copies of "01A1", so they share every field except the ones set after
// the copy. Clearing expiryMsg gives "02B2" an empty expiry message. The notices fill every field
// that the notice tests read back.
sealcloud::ServiceData ClientTest::SampleData() {
  sealcloud::ServiceData data;
  sealcloud::SealEntry plain;
  plain.certSN = "01A1";
  plain.signName = "测试单位公章";
  plain.signCompany = "测试单位 & 子公司";
  plain.signCode = "1101000000001";
  plain.signTypeName = "单位专用章";
  plain.orgCode = "91110000MA0000001X";
  plain.creditCode = "91110000MA0000001X";
  plain.signApp = "1,4";
  plain.validityBefore = "2024-01-01 00:00:00";
  plain.validityAfter = "2034-01-01 00:00:00";
  plain.createTime = "2024-01-01 08:00:00";
  plain.width = 42;
  plain.height = 40;
  plain.signType = 1;
  plain.signStatus = 1;
  plain.packType = 2;
  plain.bindType = 3;
  plain.picture = sealcloud::DefaultSealPicture(120);
  plain.expiryRet = 2;
  plain.expiryMsg = "印章将于30天后到期";
  data.seals.push_back(plain);
  sealcloud::SealEntry bound = plain;
  bound.certSN = "02B2";
  bound.signCode = "1101000000002";
  bound.encCert = "ENC-B2";
  bound.expiryRet = 1;
  bound.expiryMsg.clear();
  data.seals.push_back(bound);
  sealcloud::SealEntry refused = plain;
  refused.certSN = "03C3";
  refused.expiryRet = 4;
  refused.expiryMsg = "印章已注销";
  data.seals.push_back(refused);
  data.notices.upgradeVersion = "2.0.0";
  data.notices.upgradeFileUrl = "http://127.0.0.1/setup.exe";
  data.notices.upgradeDescription = "新版本";
  data.notices.popRet = 7;
  data.notices.popEnable = 1;
  data.notices.popId = 9;
  data.notices.popWidth = 300;
  data.notices.popHeight = 200;
  data.notices.popShowUrl = "http://127.0.0.1/show";
  data.notices.popJumpUrl = "http://127.0.0.1/jump?a=1&b=2";
  data.notices.pushTriggerType = "EventTrigger";
  data.notices.pushTriggerValue = "AfterSign";
  data.notices.pushContentType = "WebContent";
  data.notices.pushContentValue = "http://127.0.0.1/news";
  data.notices.pushButtonName = "查看";
  data.notices.pushActionType = "JumpWebPage";
  data.notices.pushActionPara = "http://127.0.0.1/more";
  data.notices.pushDate = "2024-05-01";
  return data;
}

void ClientTest::SetUp() {
  // The process id and the test name make the log path unique per process and per test.
  // std::remove deletes a file left by an earlier run, so line counts start from zero.
  logFile_ = (std::filesystem::temp_directory_path() /
              ("sealcloud-log-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl"))
                 .string();
  std::remove(logFile_.c_str());
  sealcloud::ServiceOptions options;
  // The default request key is UTF-16 and is converted to UTF-8 for the service's options.
  options.keys.requestKey = platform::Utf16ToUtf8Lossy(kDefaultRequestKey);
  options.keys.pictureKey = kPictureKey;
  options.logFile = logFile_;
  service_ = std::make_unique<sealcloud::CloudService>(SampleData(), options);
  // Port 0 lets the system choose a free port. Start returns the port it bound, and ServiceUrl
  // builds on it.
  servicePort_ = service_->Start("127.0.0.1", 0);
  ASSERT_GT(servicePort_, 0);

  auto environment = std::make_unique<FakeEnvironment>();
  // The raw pointer is taken before ownership moves into the client. Tests change its fields, such
  // as networkAlive, while the client is alive.
  environment_ = environment.get();
  client_ = CreateStampClient(std::move(environment));
  ASSERT_NE(client_, nullptr);
  // The base address and the log address both point at the same service address.
  ASSERT_EQ(SetServerUrls(client_, ServiceUrl().c_str(), ServiceUrl().c_str()), kStampOk);
}

void ClientTest::TearDown() {
  // The client is destroyed before the service is stopped; after this line environment_ no longer
  // points at a live object.
  DestroyStampClient(client_);
  service_.reset();
  std::remove(logFile_.c_str());
}

std::u16string ClientTest::ServiceUrl() const {
  // Built from servicePort_, so it is only meaningful after Start has succeeded in SetUp.
  return platform::Utf8ToUtf16Lossy("http://127.0.0.1:" + std::to_string(servicePort_) + "/cloud");
}

std::u16string ClientTest::FaultUrl() const { return platform::Utf8ToUtf16Lossy(fault_.BaseUrl()); }

// Later requests get body as their reply. The result of SetServerUrls is not checked.
void ClientTest::ServeFault(const std::string& body) {
  fault_.SetBody(body);
  SetServerUrls(client_, FaultUrl().c_str(), FaultUrl().c_str());
}

}  // namespace cloud::testing
