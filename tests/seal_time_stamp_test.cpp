// Signing with a time stamp: the user profile turns time stamps on and names a loopback RFC 3161
// responder; the seal verifies and the verify report carries the time stamp's time, while a
// seal signed with time stamps off reports none.
#include <gtest/gtest.h>

#include "sealservice/testing/loopback_servers.h"
#include "tests/sealed_drawing_workspace.h"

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
    int status = -1;
    const Json::Value drawing = ws().VerifyJson("stamped.dxf", &status);
    ASSERT_EQ(drawing["total"].asInt(), 1) << c.name;
    const Json::Value& seal = drawing["seals"][0];
    EXPECT_TRUE(seal["valid"].asBool()) << c.name << ": " << seal["reason"].asString();
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(!seal["timeStamp"].asString().empty(), c.stamped) << c.name << ": " << seal["timeStamp"];
    // The time the report calls proven: the time stamp's when there is one, else the time the
    // signer's key signed; never the record's own text.
    const Json::Value& time = seal["time"];
    EXPECT_EQ(time["source"].asString(), c.stamped ? "time-stamp" : "signer") << c.name << ": " << time;
    EXPECT_TRUE(time["proven"].asBool()) << c.name;
    EXPECT_EQ(!time["authority"].asString().empty(), c.stamped) << c.name << ": " << time;
    if (c.stamped) {
      EXPECT_EQ(time["time"], seal["timeStamp"]) << c.name;
    }
  }
}

}  // namespace
}  // namespace sealtest
