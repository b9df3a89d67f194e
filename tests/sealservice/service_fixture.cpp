/*
 * Builds each service test's surroundings in a fresh temporary folder: a software key device
 * folder filled by AddSlot, a module and a user INI profile rewritten on every setting change, a
 * scripted frontend, and an optional loopback cloud service. SetUp points the platform addresses
 * at a refusing port, StartCloud points all six at the cloud, and StopCloud leaves them where they
 * are. OpenService builds a service over both profiles and a pointer to now_, so clock and profile
 * changes belong before it. Slots must exist before CloudSeal, which reads a slot's certificate
 * serial.
 */
#include "tests/sealservice/service_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cloud/server_keys.h"
#include "platform/os/codepage.h"
#include "platform/os/testing/fault_server.h"
#include "platform/softkey/key_operator.h"
#include "sealservice/cert_facts.h"

namespace sealservice::testing {
namespace {

// The client of the tests: always online, the real clock, the settings of the test profile.
class ClientSurroundings final : public cloud::ClientEnvironment {
 public:
  explicit ClientSurroundings(const CProfileConfig& config) : config_(config) {}
  bool NetworkAlive(const std::vector<std::string>&) override { return true; }
  // The cloud client reads the real time here, not the fixture's now_, which goes to the service's
  // TestEnvironment instead.
  int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }
  cloud::ClientSettings Settings() override {
    return cloud::ReadClientSettings(config_);
  }

 private:
  // Held by reference, so the profile configuration must outlive this object.
  const CProfileConfig& config_;
};

// std::map keeps sections and keys sorted, so the same settings give the same text whatever order
// they were set in; each section becomes a [name] line followed by key=value lines.
std::string ProfileText(const std::map<std::string, std::map<std::string, std::string>>& sections) {
  std::string text;
  for (const auto& [section, keys] : sections) {
    text += "[" + section + "]\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
  }
  return text;
}

std::u16string Wide(const std::string& utf8) { return platform::Utf8ToUtf16Lossy(utf8); }

}  // namespace

std::string ReadFile(const std::string& path) { return platform::testing::ReadFileText(path); }

void WriteFile(const std::string& path, const std::string& bytes) {
  // Parent folders are made first, so the profiles under module/ and user/ can be written into a
  // fresh temporary folder.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<uint8_t> SquarePicture() {
  std::string header = "8888888888888";
  // The explicit length 4 keeps the terminating zero byte, which the constructor taking only a C
  // string would stop at.
  header += std::string("100\0", 4);
  header += std::string("100\0", 4);
  header += "3";
  std::vector<uint8_t> out(header.begin(), header.end());
  for (int row = 0; row < 100; ++row) {
    // Rows 20 to 79 draw a 60-pixel square starting at column 20; every row, drawn or not, ends
    // with a zero byte, giving 100 rows.
    if (row >= 20 && row < 80) {
      out.push_back(0x20 + 20);  // 20 background pixels
      out.push_back(0xC0);       // 60 ink pixels as a long run
      out.push_back(60);
    }
    out.push_back(0x00);
  }
  return out;
}

softkey::SlotOptions QuickSlot(const std::string& algorithm) {
  softkey::SlotOptions o;
  o.algorithm = algorithm;
  // The CN carries the algorithm, so the certificate holder reads "测试 rsa" or "测试 sm2".
  o.subject = "/CN=测试 " + algorithm + "/O=示例公司";
  o.pin = kPin;
  o.adminPin = "admin-secret";
  o.retries = 3;
  o.kdfIterations = 10000;
  o.keyId = "KID-" + algorithm;
  o.sealName = "示例公司合同专用章";
  o.sealType = "合同专用章";
  o.sealCode = "4401000012345";
  o.sealPicture = SquarePicture();
  o.sealPictureType = "RLE";
  o.sealWidthMm = 42;
  o.sealHeightMm = 40;
  o.platformCode = "000000";
  return o;
}

cloud::CStampClient* TestEnvironment::CreateClient() {
  return cloud::CreateStampClient(std::make_unique<ClientSurroundings>(config_));
}

void ServiceTest::SetUp() {
  // The device folder is registered before any slot is made or any service opened.
  dir_ = std::make_unique<TempDir>();
  deviceDir_ = dir_->path() + "/ukey";
  std::filesystem::create_directories(deviceDir_);
  SetKeyDeviceFolder(deviceDir_.c_str());
  now_ = static_cast<int64_t>(std::time(nullptr));
  frontend_ = std::make_unique<ScriptedFrontend>();
  frontendScope_ = std::make_unique<ScopedHostFrontend>(*frontend_);
  cloudLog_ = dir_->path() + "/signlogs.jsonl";
  // Every address points nowhere until a test starts the cloud service.
  for (const char* key : {"SaasUrl", "SaasNewUrl", "CYUrl", "LogUrl", "KFXUrl", "KFXLogUrl"}) {
    module_["SERVER"][key] = DeadUrl();
  }
  module_["SERVER"]["PictureKey"] = kPictureKey;
  module_["CONFIG"]["ClientType"] = "1";
  WriteProfiles();
}

// Undoes SetUp in reverse: the cloud stops before the frontend scope and the device folder go, and
// the temporary folder is deleted last.
void ServiceTest::TearDown() {
  StopCloud();
  frontendScope_.reset();
  SetKeyDeviceFolder(nullptr);
  dir_.reset();
}

// Each change rewrites both profile files at once, so a service opened afterwards reads it.
void ServiceTest::SetModule(const std::string& section, const std::string& key, const std::string& value) {
  module_[section][key] = value;
  WriteProfiles();
}

void ServiceTest::SetUser(const std::string& section, const std::string& key, const std::string& value) {
  user_[section][key] = value;
  WriteProfiles();
}

void ServiceTest::WriteProfiles() {
  WriteFile(dir_->path() + "/module/config.ini", ProfileText(module_));
  WriteFile(dir_->path() + "/user/config.ini", ProfileText(user_));
}

int ServiceTest::AddSlot(const softkey::SlotOptions& options) {
  const softkey::ProvisionResult made = softkey::CreateSlot(deviceDir_, options);
  EXPECT_TRUE(made.ok) << made.message;
  IKeyOperator* op = nullptr;
  // The new slot's index is the count minus one, which holds as long as the new slot is listed
  // last.
  CreateKeyOpertor(&op, u"");
  const int count = op->GetCertCount(0);
  ReleaseKeyOpertor(op);
  return count - 1;
}

std::string ServiceTest::SlotDir(int index) const {
  std::vector<int> numbers;
  for (const auto& entry : std::filesystem::directory_iterator(deviceDir_)) {
    const std::string name = entry.path().filename().string();
    // Numbers are sorted as integers, so slot10 follows slot9; at() throws for an index past the
    // last slot.
    if (name.rfind("slot", 0) == 0 && name.size() > 4) numbers.push_back(std::atoi(name.c_str() + 4));
  }
  std::sort(numbers.begin(), numbers.end());
  return deviceDir_ + "/slot" + std::to_string(numbers.at(static_cast<size_t>(index)));
}

std::u16string ServiceTest::CertOf(int index) {
  IKeyOperator* op = nullptr;
  CreateKeyOpertor(&op, u"");
  std::u16string text = op->GetCert(index);
  ReleaseKeyOpertor(op);
  return text;
}

std::u16string ServiceTest::EncCertOf(int index) {
  IKeyOperator* op = nullptr;
  CreateKeyOpertor(&op, u"");
  std::u16string text = op->GetEncCert(index);
  ReleaseKeyOpertor(op);
  return text;
}

std::string ServiceTest::SerialOf(int index) {
  CertParserPtr parser = ParseCert(CertOf(index));
  // An unparseable certificate gives an empty serial.
  return parser ? platform::Utf16ToUtf8Lossy(parser->GetSerialNumber()) : std::string();
}

sealcloud::SealEntry ServiceTest::CloudSeal(int index) {
  sealcloud::SealEntry seal;
  seal.certSN = SerialOf(index);
  seal.signName = "平台登记的合同章";
  seal.signCompany = "平台示例有限公司";
  // An empty platform code leaves the key's seal code in use, and SignApp "1,4" passes the
  // application check.
  seal.signCode = "";
  seal.signTypeName = "合同专用章";
  seal.creditCode = "91440000MA0000001X";
  seal.signApp = "1,4";
  seal.width = 40;
  seal.height = 40;
  seal.picture = SquarePicture();
  return seal;
}

void ServiceTest::StartCloud(sealcloud::ServiceData data, int port, const std::string& pictureKey) {
  StopCloud();
  sealcloud::ServiceOptions options;
  options.keys.requestKey = platform::Utf16ToUtf8Lossy(cloud::kDefaultRequestKey);
  options.keys.pictureKey = pictureKey;
  options.logFile = cloudLog_;
  cloud_ = std::make_unique<sealcloud::CloudService>(std::move(data), options);
  // The port Start returns is kept so a later StartCloud can reuse it and leave the addresses
  // unchanged; ASSERT_GT only ends this helper, not the test.
  cloudPort_ = cloud_->Start("127.0.0.1", port);
  ASSERT_GT(cloudPort_, 0);
  for (const char* key : {"SaasUrl", "SaasNewUrl", "CYUrl", "LogUrl", "KFXUrl", "KFXLogUrl"}) {
    module_["SERVER"][key] = CloudUrl();
  }
  WriteProfiles();
}

void ServiceTest::StopCloud() {
  // With no cloud running only the reset happens; the addresses keep pointing at the stopped port.
  if (cloud_) cloud_->Stop();
  cloud_.reset();
}

std::string ServiceTest::CloudUrl() const { return "http://127.0.0.1:" + std::to_string(cloudPort_) + "/seal"; }

std::string ServiceTest::DeadUrl() {
  return "http://127.0.0.1:" + std::to_string(platform::testing::RefusingPort()) + "/dead";
}

std::vector<std::string> ServiceTest::CloudLogLines() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(cloudLog_));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::unique_ptr<CSignVEMO> ServiceTest::OpenService() {
  // The environment holds a pointer to now_, so setting now_ changes the clock this service sees.
  auto service = std::make_unique<CSignVEMO>(std::make_unique<TestEnvironment>(
      Wide(dir_->path() + "/module/config.ini"), Wide(dir_->path() + "/user/config.ini"), &now_));
  EXPECT_TRUE(service->Open());
  return service;
}

void ServiceTest::StartSession(CSignVEMO& service, int index) {
  ASSERT_EQ(service.SelectCert(index), 0);
  ASSERT_EQ(service.VerifyPin(Wide(kPin)), 0);
  // ASSERT in a void helper only returns from the helper, so the calling test goes on after a
  // failed session; the message shows the newest box.
  ASSERT_EQ(service.LoadSealInfo(), 0) << (Boxes().empty() ? std::string()
                                                           : platform::Utf16ToUtf8Lossy(Boxes().back().caption + u": " +
                                                                                        Boxes().back().text));
}

}  // namespace sealservice::testing
