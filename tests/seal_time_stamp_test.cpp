// Signing with a time stamp: the user profile turns time stamps on and names a loopback RFC 3161
// responder; the seal verifies, and when the responder's certificate is a trust anchor the
// verify report proves the time stamp's time (with the responder's name), while a seal signed
// with time stamps off, or stamped by a responder that is not trusted, proves the time the
// signer's key signed.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/sealed_drawing_workspace.h"
#include "tests/sealservice/loopback_servers.h"

namespace sealtest {
namespace {

class SealTimeStampTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ws().ready()) << ws().setupLog(); }
  Workspace& ws() const { return Workspace::Get(); }
};

TEST_F(SealTimeStampTest, SealSignedWithATimeStampVerifiesAndReportsIt) {
  fs::create_directories(ws().path("tsa"));
  sealservice::testing::TsaServer tsa(ws().path("tsa").string());
  fs::create_directories(ws().path("appdata_tsa/VEMOData/Profile"));
  WriteFile(ws().path("appdata_tsa/VEMOData/Profile/config.ini"), "[TSA]\nEnable=1\nUrl=" + tsa.Url() + "\n");

  struct Case {
    const char* name;
    int cert;
    const char* appData;
    bool stamped;
  };
  const Case cases[] = {
      {"rsa with time stamp", 1, "appdata_tsa", true},
      {"sm2 with time stamp", 0, "appdata_tsa", true},
      {"rsa without", 1, "appdata", false},
  };
  for (const Case& c : cases) {
    const int requestsBefore = tsa.requests();
    const Outcome o = ws().Sign("floor_plan.dxf", "stamped.dxf", c.cert, "WALLS", "ukey", c.appData);
    ASSERT_EQ(o.status, 0) << c.name << ": " << o.err;
    EXPECT_EQ(tsa.requests() > requestsBefore, c.stamped) << c.name;
    // A time stamp counts only when its authority is trusted: without the responder's
    // certificate among the anchors the proven time is the one the signer's key wrote.
    for (const bool trustTsa : {false, true}) {
      const std::string label = std::string(c.name) + (trustTsa ? ", responder trusted" : ", responder not trusted");
      const Outcome verified =
          ws().Sealcad(std::string("verify stamped.dxf --json") + (trustTsa ? " --trust tsa/tsa.crt" : ""));
      Json::Value report;
      std::istringstream(verified.out) >> report;
      const Json::Value& drawing = report["drawings"][0];
      ASSERT_EQ(drawing["total"].asInt(), 1) << label;
      const Json::Value& seal = drawing["seals"][0];
      EXPECT_TRUE(seal["valid"].asBool()) << label << ": " << seal["reason"].asString();
      EXPECT_EQ(verified.status, 0) << label;
      const bool counted = c.stamped && trustTsa;
      EXPECT_EQ(!seal["timeStamp"].asString().empty(), counted) << label << ": " << seal["timeStamp"];
      const Json::Value& time = seal["time"];
      EXPECT_EQ(time["source"].asString(), counted ? "time-stamp" : "signer") << label << ": " << time;
      EXPECT_TRUE(time["proven"].asBool()) << label;
      EXPECT_FALSE(time["claimDiffers"].asBool()) << label;
      EXPECT_EQ(time["authority"].asString(), counted ? "Test-TSA" : "") << label;
      if (counted) {
        EXPECT_EQ(time["time"], seal["timeStamp"]) << label;
      }
    }
  }
}

TEST_F(SealTimeStampTest, FailedTimeStampIsAQuestionTheSignCommandAnswers) {
  // Time stamps on, the responder unreachable (nothing listens on port 1 of the loopback).
  fs::create_directories(ws().path("appdata_tsa_dead/VEMOData/Profile"));
  WriteFile(ws().path("appdata_tsa_dead/VEMOData/Profile/config.ini"), "[TSA]\nEnable=1\nUrl=http://127.0.0.1:1/\n");
  struct Case {
    const char* name;
    int cert;
    const char* option;
    int status;
  };
  const Case cases[] = {
      {"sm2, continue", 0, "--if-no-time-stamp continue", 0}, {"rsa, continue", 1, "--if-no-time-stamp continue", 0},
      {"sm2, cancel", 0, "--if-no-time-stamp cancel", 1},     {"rsa, cancel", 1, "--if-no-time-stamp cancel", 1},
      {"sm2, no option and no terminal", 0, "", 1},          {"rsa, no option and no terminal", 1, "", 1},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove(ws().path("unstamped.dxf"), ignored);
    const Outcome o = ws().Sealcad("sign floor_plan.dxf -o unstamped.dxf --cert " + std::to_string(c.cert) +
                                       " --pin-file pin --layers WALLS --at 100,100 --corner 2000,2000 " + c.option,
                                   "ukey", "appdata_tsa_dead");
    EXPECT_EQ(o.status, c.status) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find("时间戳服务器出现异常，本次签章将不使用时间戳功能，是否继续？"), std::string::npos)
        << c.name << ": " << o.err;
    EXPECT_EQ(o.err.find("证书文件不存在或出错"), std::string::npos) << c.name << ": " << o.err;
    EXPECT_EQ(o.out.rfind("SIGN_DICT", 0) == 0, c.status == 0) << c.name << ": " << o.out;
  }
  EXPECT_EQ(ws().Sealcad("sign floor_plan.dxf -o unstamped.dxf --if-no-time-stamp maybe").status, 64);
}

}  // namespace
}  // namespace sealtest
