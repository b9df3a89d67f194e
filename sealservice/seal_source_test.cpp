// Where a seal lives and what the platform's reply changes: the rules the service's seal
// loading is built from, case by case.
#include "sealservice/seal_source.h"

#include <gtest/gtest.h>

#include "sealservice/sign_interface.h"

namespace sealservice {
namespace {

// Each case runs through the chain LoadSealInfo uses: the platform code, or none, to a source,
// then the key kind and deployment to the effective source, then that source to whether the
// deployment serves it.
TEST(SealSourceTest, WhereTheSealLivesAndWhetherTheDeploymentServesIt) {
  // Every kind other than kKeySkfKfx takes the same path in these rules, so one such value covers
  // them.
  constexpr int kOtherKey = kKeySkfKfx + 1;
  struct Case {
    const char* what;
    const char* platformCode;  // null: no seal read from an SM2 key
    int keyType;
    bool saas;
    int source;
    bool served;
  };
  // Example: the "0000" row shows that only the exact six-zero code means the key's own seal.
  const Case cases[] = {
      {"no platform code: the key's own seal", "", kOtherKey, true, kSealOnKey, true},
      {"all-zero code: the key's own seal", "000000", kOtherKey, true, kSealOnKey, true},
      {"a platform code", "110000", kOtherKey, false, kSealOnPlatform, true},
      {"a code of zeros of another length is a platform code", "0000", kOtherKey, false, kSealOnPlatform, true},
      {"key seal outside SaaS is refused", "", kOtherKey, false, kSealOnKey, false},
      {"platform seal in SaaS is refused", "110000", kOtherKey, true, kSealOnPlatform, false},
      {"skf_kfx outside SaaS is a platform seal whatever the key holds", "", kKeySkfKfx, false, kSealOnPlatform, true},
      {"skf_kfx in SaaS keeps the key's answer", "", kKeySkfKfx, true, kSealOnKey, true},
      {"no seal on the key: from the cloud by certificate", nullptr, kOtherKey, true, kSealFromCloudByCert, true},
      {"no seal on the key, outside SaaS", nullptr, kOtherKey, false, kSealFromCloudByCert, true},
  };
  for (const Case& c : cases) {
    // A null code skips SealSourceOfPlatformCode, as ReadSealOnKey does when the key holds no
    // seal.
    const int read = c.platformCode ? SealSourceOfPlatformCode(c.platformCode) : kSealFromCloudByCert;
    const int source = EffectiveSealSource(read, c.keyType, c.saas);
    EXPECT_EQ(source, c.source) << c.what;
    EXPECT_EQ(DeploymentServesSource(source, c.saas), c.served) << c.what;
  }
}

// Each case starts from the same key texts and checks all five texts and the returned SignApp, so
// a replacement in any field the reply does not give fails the case.
TEST(SealSourceTest, ThePlatformReplyReplacesOnlyTheTextsItGives) {
  // The empty credit code matches what ReadCertificateFacts leaves before the platform answers.
  const SealTexts before{u"key name", u"key type", u"key code", u"holder", u""};
  struct Case {
    const char* what;
    const char* reply;
    SealTexts after;
    const char* signApp;
  };
  const Case cases[] = {
      {"every text given",
       R"({"SignName":"N","SignType":"T","SignCode":"C","UnitName":"U","CreditCode":"91X","SignApp":"1,4"})",
       {u"N", u"T", u"C", u"U", u"91X"}, "1,4"},
      {"empty texts keep the key's", R"({"SignName":"","SignCode":"C2","SignApp":""})",
       {u"key name", u"key type", u"C2", u"holder", u""}, ""},
      {"numbers and truth values read as their spelling", R"({"SignCode":12345,"SignApp":4,"UnitName":true})",
       {u"key name", u"key type", u"12345", u"true", u""}, "4"},
      {"null, arrays and objects are no text", R"({"SignName":null,"SignType":[1],"SignApp":{"a":4}})", before, ""},
      {"not an object", R"(["SignName","N"])", before, ""},
      {"not JSON", "SignName=N", before, ""},
      {"empty reply", "", before, ""},
  };
  for (const Case& c : cases) {
    SealTexts texts = before;
    EXPECT_EQ(ApplyPlatformReply(c.reply, texts), c.signApp) << c.what;
    EXPECT_EQ(texts.name, c.after.name) << c.what;
    EXPECT_EQ(texts.typeName, c.after.typeName) << c.what;
    EXPECT_EQ(texts.code, c.after.code) << c.what;
    EXPECT_EQ(texts.unit, c.after.unit) << c.what;
    EXPECT_EQ(texts.credit, c.after.credit) << c.what;
  }
}

// The check looks for the character '4' anywhere in the list, so "14" counts as permitted and an
// empty list does not.
TEST(SealSourceTest, CadSigningNeedsApplicationFour) {
  const struct {
    const char* signApp;
    bool permitted;
  } cases[] = {{"4", true}, {"1,2,4", true}, {"14", true}, {"1,2,3", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(PermitsCadSigning(c.signApp), c.permitted) << '"' << c.signApp << '"';
}

}  // namespace
}  // namespace sealservice
