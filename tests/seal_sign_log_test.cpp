// The signing log: outside the SaaS deployment (module profile ClientType other than "1") every
// seal sends one log to sealcloud, which keeps it in its signing log; in the SaaS deployment
// nothing is sent. The platform deployment refuses seals held on the key, so this suite uses a
// key with an RSA certificate and no seal, whose seal sealcloud serves by certificate serial (a
// second sealcloud with its own data folder, the key registered with its seal add command).
// Cloud seal queries need the key's identifier, so the key has one.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "storage/records/seal_data.h"
#include "tests/sealed_drawing_workspace.h"

namespace sealtest {
namespace {

constexpr char kSealCode[] = "1101000000009";

class SealSignLogTest : public SealedDrawingTest {
 protected:
  static void SetUpTestSuite() {
    Workspace& w = Workspace::Get();
    if (!w.ready()) return;
    const std::string at = "cd " + shellQuoted(w.root().string()) + " && ";
    ready_ =
        shell(at + "prefix/bin/ukeytool create cloudkey --algo rsa --subject '/CN=赵工/O=测试院' --pin-file pin"
                   " --key-id CLOUD-KEY-9 --kdf-iterations 10000 >cloudkey.log 2>&1") == 0 &&
        shell(at + "prefix/bin/sealcad --ukey cloudkey keys 2>/dev/null | sed -n 's/^ *serial: *//p' >cloudkey.serial") ==
            0;
    std::string serial = slurp(w.path("cloudkey.serial"));
    while (!serial.empty() && (serial.back() == '\n' || serial.back() == '\r')) serial.pop_back();
    serial_ = new std::string(serial);
    fs::create_directories(w.path("cloud2"));
    WriteFile(w.path("cloud2/config.ini"), "[SERVER]\nPictureKey=TestPictureKey16\n");
    // The key's certificate is registered as an administrator would, with the installed program.
    ready_ = ready_ && shell(at + "prefix/bin/sealcloud seal add --data cloud2 --from-ukey cloudkey --name 赵工注册章"
                                  " --code " + kSealCode + " --company 测试院 --type-name 个人章"
                                  " --credit-code 91110000MA0000009X >cloud2/added 2>&1") == 0;
    ready_ = ready_ && slurp(w.path("cloud2/added")) == serial + " 赵工注册章\n";
    shell(at + "(prefix/bin/sealcloud --data cloud2 >cloud2/address 2>cloud2/errors & echo $! >cloud2.pid)");
    std::string url;
    for (int i = 0; i < 100 && url.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::string address = slurp(w.path("cloud2/address"));
      const std::string lead = "listening on ";
      if (address.rfind(lead, 0) == 0) url = address.substr(lead.size(), address.find('\n') - lead.size());
    }
    url_ = new std::string(url);
    ready_ = ready_ && !serial.empty() && !url.empty();
    moduleProfile_ = new std::string(slurp(w.path("prefix/lib/sealcad/config.ini")));
  }
  static void TearDownTestSuite() {
    Workspace& w = Workspace::Get();
    if (moduleProfile_ != nullptr) WriteFile(w.path("prefix/lib/sealcad/config.ini"), *moduleProfile_);
    if (fs::exists(w.path("cloud2.pid"))) shell("kill $(cat " + shellQuoted(w.path("cloud2.pid").string()) + ") 2>/dev/null");
    delete moduleProfile_;
    delete url_;
    delete serial_;
    moduleProfile_ = url_ = serial_ = nullptr;
  }
  void SetUp() override {
    SealedDrawingTest::SetUp();
    ASSERT_TRUE(ready_) << slurp(ws().path("cloudkey.log")) << slurp(ws().path("cloud2/added"))
                        << slurp(ws().path("cloud2/errors"));
  }

  // Points the module profile at the second sealcloud with the given deployment.
  void UseClientType(const std::string& clientType) {
    const std::string& u = *url_;
    WriteFile(ws().path("prefix/lib/sealcad/config.ini"),
              "[SERVER]\nSaasUrl=" + u + "/seal\nSaasNewUrl=" + u + "/log\nCYUrl=" + u + "/seal\nLogUrl=" + u +
                  "/log\nPictureKey=TestPictureKey16\n[CONFIG]\nClientType=" + clientType + "\n");
  }
  // The logs the second sealcloud kept, oldest first, each as the compact JSON the client sent,
  // read back through its log command.
  std::vector<std::string> LogLines() const {
    const std::string listing = ws().path("cloud2-logs.json").string();
    std::vector<std::string> lines;
    if (shell("cd " + shellQuoted(ws().root().string()) +
              " && prefix/bin/sealcloud log list --format json --data cloud2 >" + shellQuoted(listing) +
              " 2>/dev/null") != 0) {
      ADD_FAILURE() << "sealcloud log list failed";
      return lines;
    }
    Json::Value list;
    std::istringstream in(slurp(listing));
    if (!(in >> list) || !list.isArray()) {
      ADD_FAILURE() << "sealcloud log list: not a JSON list";
      return lines;
    }
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    compact["emitUTF8"] = true;
    for (const Json::Value& item : list) lines.push_back(Json::writeString(compact, item["log"]));
    return lines;
  }

  static bool ready_;
  static std::string* serial_;
  static std::string* url_;
  static std::string* moduleProfile_;
};

bool SealSignLogTest::ready_ = false;
std::string* SealSignLogTest::serial_ = nullptr;
std::string* SealSignLogTest::url_ = nullptr;
std::string* SealSignLogTest::moduleProfile_ = nullptr;

TEST_F(SealSignLogTest, PlatformDeploymentSendsOneLogWithItsMembersAndSaasSendsNone) {
  struct Case {
    const char* clientType;
    bool sent;
  };
  for (const Case& c : {Case{"0", true}, Case{"2", true}, Case{"1", false}}) {
    const std::string label = std::string("ClientType ") + c.clientType;
    UseClientType(c.clientType);
    const std::size_t before = LogLines().size();
    const Outcome o = ws().Sign("floor_plan.dxf", "logged.dxf", 0, "WALLS:DOORS", "cloudkey");
    ASSERT_EQ(o.status, 0) << label << ": " << o.err;
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), before + (c.sent ? 1 : 0)) << label;
    if (!c.sent) continue;

    Json::Value log;
    std::istringstream in(lines.back());
    ASSERT_TRUE(in >> log) << label << ": " << lines.back();
    const std::vector<std::string> names = log.getMemberNames();
    const std::set<std::string> members(names.begin(), names.end());
    const std::set<std::string> expected = {
        "abstractAfter", "abstractBefore",     "bizValidEnd",     "bizValidStart", "clientAppType",
        "clientAppVersion", "clientDocEnv",    "clientOsEnv",     "enterpriseCode", "enterpriseName",
        "esealCode",     "esealName",          "esealType",       "esealTypeName", "guid",
        "idType",        "ip",                 "isDelete",        "isSync",        "keySn",
        "mac",           "oemType",            "oid",             "operateRemark", "operateStatus",
        "operateType",   "signMode",           "signTime",        "signType",      "signetDocument",
        "signetDocumentSize"};
    EXPECT_EQ(members, expected) << label << ": " << lines.back();
    EXPECT_EQ(names.size(), 31u) << label;
    EXPECT_EQ(log["operateType"].asInt(), 1) << label;
    EXPECT_EQ(log["esealCode"].asString(), kSealCode) << label;
    EXPECT_EQ(log["keySn"].asString(), *serial_) << label;
    EXPECT_EQ(log["esealName"].asString(), "赵工注册章") << label;

    // The digest head and the content size describe the seal that was stored.
    OpenDrawing("logged.dxf");
    storage::SealRecord record;
    std::vector<std::uint8_t> signature;
    ASSERT_EQ(storage::ReadSealData(u"SIGN_DICT0", record, signature), 0) << label;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string head;
    for (std::size_t i = 0; i < 16; ++i) head += std::string{kHex[record.digest()[i] >> 4], kHex[record.digest()[i] & 15]};
    EXPECT_EQ(log["abstractAfter"].asString(), head) << label;
    EXPECT_EQ(log["signetDocumentSize"].asString(),
              std::to_string(ContentText(Layers(record), record.version()).size()))
        << label;
    acDocManagerPtr()->closeAll();
  }
}

// A seal whose drawing could not be saved (the disk full at the save's first write, made so
// by the preloaded fault library) was never made: nothing is printed, the exit status is 4 and
// no log reports a success.
TEST_F(SealSignLogTest, FailedSaveSendsNoLogAndPrintsNoSeal) {
  UseClientType("0");
  const std::size_t before = LogLines().size();
  fs::remove(ws().path("unsaved.dxf"));
  const std::string command = "cd " + shellQuoted(ws().root().string()) + " && " + sealtest::saveFaultPreload() +
                              " SEALCAD_SAVE_FAULT_AT=2 SEALCAD_SAVE_FAULT_MODE=fail XDG_DATA_HOME=" +
                              shellQuoted(ws().path("appdata").string()) +
                              " prefix/bin/sealcad --ukey cloudkey sign floor_plan.dxf -o unsaved.dxf --cert 0"
                              " --pin-file pin --layers WALLS --at 100,100 --corner 2000,2000"
                              " </dev/null >stdout.txt 2>stderr.txt";
  ASSERT_FALSE(env("SEALCAD_SAVE_FAULT_LIB", "").empty());
  EXPECT_EQ(shell(command), 4) << slurp(ws().path("stderr.txt"));
  EXPECT_EQ(slurp(ws().path("stdout.txt")), "");
  EXPECT_FALSE(fs::exists(ws().path("unsaved.dxf")));
  EXPECT_EQ(LogLines().size(), before) << LogLines().back();
}

}  // namespace
}  // namespace sealtest
