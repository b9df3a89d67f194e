// Seals made through a PKCS#11 hardware token: SoftHSM2 tokens made afresh by each test in a
// folder of its own (its own SOFTHSM2_CONF), the workspace's certificates and keys put on them
// with `ukeytool token import`, and the installed sealcad signing with --pkcs11-module. A seal
// signed on the token verifies with sealcad verify and with `openssl cms -verify`, and the token
// revokes it; wrong PINs are reported through the key device messages until the token locks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "storage/records/seal_data.h"
#include "tests/sealed_drawing_workspace.h"

namespace sealtest {
namespace {

constexpr char kSoftHsm[] = "/usr/lib/softhsm/libsofthsm2.so";
constexpr char kTokenPin[] = "246800";

class SealTokenTest : public SealedDrawingTest {
 protected:
  void SetUp() override {
    SealedDrawingTest::SetUp();
    WriteFile(ws().path("token_pin"), std::string(kTokenPin) + "\n");
    WriteFile(ws().path("wrong_token_pin"), "111111\n");
  }

  // A new SoftHSM2 token labelled `name` with its own token folder; returns the environment
  // assignments that reach it.
  std::string MakeToken(const std::string& name) {
    const fs::path dir = ws().path("token_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "tokens");
    WriteFile(dir / "softhsm2.conf", "directories.tokendir = " + (dir / "tokens").string() +
                                         "\nobjectstore.backend = file\nlog.level = ERROR\n");
    // The token's module and libp11's context stay loaded for the life of a process that used
    // them (unloading them after the module is finalized crashed at exit), so a sanitizer build
    // does not look for leaks in these runs.
    const std::string env = "SOFTHSM2_CONF=" + shellQuoted((dir / "softhsm2.conf").string()) +
                            " ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\"";
    const Outcome init = runIn(ws().root(), env + " softhsm2-util --init-token --free --label " + name +
                                                " --so-pin 87654321 --pin " + kTokenPin);
    EXPECT_EQ(init.status, 0) << init.out << init.err;
    return env;
  }

  Outcome Ukeytool(const std::string& env, const std::string& args, const std::string& module = kSoftHsm) {
    return runIn(ws().root(), env + " prefix/bin/ukeytool token " + args + " --module " + module);
  }

  // sealcad through the token (the --ukey folder it is also given must not matter).
  Outcome TokenSealcad(const std::string& env, const std::string& args, const std::string& module = kSoftHsm) {
    return ws().SealcadWith(env, "--pkcs11-module " + module + " " + args);
  }

  Outcome TokenSign(const std::string& env, const std::string& out, const std::string& pinFile = "token_pin",
                    const std::string& module = kSoftHsm) {
    return TokenSealcad(env, "sign floor_plan.dxf -o " + out + " --cert 0 --pin-file " + pinFile +
                                 " --layers WALLS:DOORS --at 100,100 --corner 2000,2000", module);
  }
};

TEST_F(SealTokenTest, SealSignedOnTheTokenVerifiesWithSealcadAndOpensslAndIsRevokedThroughIt) {
  struct Case {
    const char* name;
    const char* slot;  // the software slot whose certificate and key go onto the token
    const char* holder;
    const char* signedWith;
  };
  const Case cases[] = {
      {"rsa", "ukey/slot1", "李工", "rsaEncryption"},
      {"ecdsa", "ec_only/slot0", "赵工", "ecdsa-with-SHA256"},
  };
  for (const Case& c : cases) {
    const std::string env = MakeToken(c.name);
    const Outcome imported = Ukeytool(env, std::string("import --pin-file token_pin --slot ") + c.slot +
                                               " --slot-pin-file pin");
    ASSERT_EQ(imported.status, 0) << c.name << ": " << imported.err;
    const Outcome listed = Ukeytool(env, "list");
    EXPECT_NE(listed.out.find(c.holder), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("seal picture record"), std::string::npos) << listed.out;

    const std::string drawing = std::string("token_") + c.name + ".dxf";
    const Outcome signed_ = TokenSign(env, drawing);
    ASSERT_EQ(signed_.status, 0) << c.name << ": " << signed_.out << signed_.err;
    int status = -1;
    const Json::Value seal = ws().VerifyJson(drawing, &status)["seals"][0];
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_TRUE(seal["valid"].asBool()) << c.name << ": " << seal;
    EXPECT_EQ(seal["signer"]["holder"].asString(), c.holder) << c.name << ": " << seal["signer"];

    // The stored signature is plain CMS signed data over the drawing's content text. A copy is
    // opened here, so the drawing itself stays free for the revocation below.
    const std::string copy = std::string("token_") + c.name + "_read.dxf";
    fs::copy_file(ws().path(drawing), ws().path(copy), fs::copy_options::overwrite_existing);
    OpenDrawing(copy);
    storage::SealRecord record;
    std::vector<std::uint8_t> signature;
    ASSERT_EQ(storage::ReadSealData(u"SIGN_DICT0", record, signature), 0) << c.name;
    WriteFile(ws().path("token_content.bin"), ContentText(Layers(record), record.version()));
    WriteFile(ws().path("token_signature.der"), std::string(signature.begin(), signature.end()));
    const int opensslStatus = shell("cd " + shellQuoted(ws().root().string()) +
                                    " && openssl cms -verify -binary -inform DER -in token_signature.der"
                                    " -content token_content.bin -CAfile anchors.pem -purpose any"
                                    " -out /dev/null >token_openssl.log 2>&1");
    EXPECT_EQ(opensslStatus, 0) << c.name << ": " << slurp(ws().path("token_openssl.log"));
    const int algorithm = shell("cd " + shellQuoted(ws().root().string()) +
                                " && openssl cms -cmsout -print -inform DER -in token_signature.der | grep -q " +
                                c.signedWith);
    EXPECT_EQ(algorithm, 0) << c.name << " is not signed with " << c.signedWith;

    const Outcome revoked = TokenSealcad(env, "revoke " + drawing + " SIGN_DICT0 --pin-file token_pin");
    ASSERT_EQ(revoked.status, 0) << c.name << ": " << revoked.out << revoked.err;
    EXPECT_EQ(ws().VerifyJson(drawing, &status)["total"].asInt(), 0) << c.name;
  }
}

TEST_F(SealTokenTest, ModuleProfileNamesTheTokenWithoutAnyOption) {
  const std::string env = MakeToken("profiled");
  ASSERT_EQ(Ukeytool(env, "import --pin-file token_pin --slot ukey/slot1 --slot-pin-file pin").status, 0);
  const fs::path profile = ws().path("prefix/lib/sealcad/config.ini");
  const std::string original = slurp(profile);
  struct Restore {
    fs::path path;
    std::string text;
    ~Restore() { WriteFile(path, text); }
  } restore{profile, original};
  // Certificate 0 of the software key is the SM2 one of 张工; on the token it is 李工's.
  WriteFile(profile, original + "[UKEY]\nPkcs11Module=" + kSoftHsm + "\nTokenLabel=profiled\n");
  const Outcome signed_ = ws().SealcadWith(env, "sign floor_plan.dxf -o token_profiled.dxf --cert 0 --pin-file "
                                                "token_pin --layers WALLS --at 100,100 --corner 2000,2000");
  ASSERT_EQ(signed_.status, 0) << signed_.out << signed_.err;
  int status = -1;
  const Json::Value seal = ws().VerifyJson("token_profiled.dxf", &status)["seals"][0];
  EXPECT_TRUE(seal["valid"].asBool()) << seal;
  EXPECT_EQ(seal["signer"]["holder"].asString(), "李工") << seal["signer"];
}

TEST_F(SealTokenTest, WrongPinsAreReportedAsForTheSoftwareKeyUntilTheTokenLocks) {
  const char* module = std::getenv("SEALCAD_LOCKING_TOKEN_MODULE");
  ASSERT_NE(module, nullptr);
  const std::string env = MakeToken("locking") + " LOCKING_TOKEN_TARGET=" + kSoftHsm +
                          " LOCKING_TOKEN_STATE=" + shellQuoted(ws().path("token_locking/wrong").string());
  ASSERT_EQ(Ukeytool(env, "import --pin-file token_pin --slot ukey/slot1 --slot-pin-file pin", module).status, 0);
  struct Attempt {
    const char* pinFile;
    const char* message;
  };
  // Three tries: after the second wrong PIN the token reports its final try, after the third
  // it is locked and refuses the right PIN as well.
  const Attempt attempts[] = {
      {"wrong_token_pin", "输入密码有误！"},
      {"wrong_token_pin", "密码错误.剩余(锁UKey)次数:1"},
      {"wrong_token_pin", "此UKey已锁,请联系售后:400-555-0199"},
      {"token_pin", "此UKey已锁,请联系售后:400-555-0199"},
  };
  int n = 0;
  for (const Attempt& a : attempts) {
    const std::string drawing = "token_locking_" + std::to_string(n++) + ".dxf";
    const Outcome o = TokenSign(env, drawing, a.pinFile, module);
    EXPECT_NE(o.status, 0) << a.pinFile << " #" << n;
    EXPECT_NE((o.out + o.err).find(a.message), std::string::npos) << "#" << n << ": " << o.out << o.err;
    EXPECT_FALSE(fs::exists(ws().path(drawing))) << drawing;
  }
  EXPECT_NE(Ukeytool(env, "list", module).out.find("PIN        locked"), std::string::npos);
}

TEST_F(SealTokenTest, Sm2IsRefusedOnATokenWithoutSm2AndNothingIsSignedInSoftware) {
  const std::string env = MakeToken("sm2");
  const Outcome imported = Ukeytool(env, "import --pin-file token_pin --slot ukey/slot0 --slot-pin-file pin");
  EXPECT_EQ(imported.status, 1);
  EXPECT_NE(imported.err.find("SM2 is not offered by the token's PKCS#11 module"), std::string::npos)
      << imported.err;
  const Outcome listed = Ukeytool(env, "list");
  EXPECT_NE(listed.out.find("token sm2: 0 certificate(s)"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("SM2        SM2 is not offered"), std::string::npos) << listed.out;
  // With the token chosen, the software key's SM2 certificate is not used as a fallback.
  const Outcome signed_ = TokenSign(env, "token_sm2.dxf");
  EXPECT_NE(signed_.status, 0);
  EXPECT_FALSE(fs::exists(ws().path("token_sm2.dxf")));
}

}  // namespace
}  // namespace sealtest
