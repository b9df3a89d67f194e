// A PIN with Chinese characters, set by ukeytool, opens the key from every way sealcad takes
// a PIN (--pin-file, --pin-stdin, SEALCAD_PIN, each typed into the signing dialog), with the
// module handing the key library the PIN in the GBK code page. The key made here is unknown
// to sealcloud, so a right PIN ends at the seal-information query; a wrong one at the PIN
// message, with a try spent.
#include <gtest/gtest.h>

#include "tests/sealed_drawing_workspace.h"

namespace sealtest {
namespace {

constexpr char kChinesePin[] = "印章密码12";

class ChinesePinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Workspace& w = Workspace::Get();
    if (!w.ready()) return;
    WriteFile(w.path("pin_zh"), std::string(kChinesePin) + "\n");
    WriteFile(w.path("pin_zh_wrong"), "印章密码13\n");
    ready_ = shell("cd " + shellQuoted(w.root().string()) +
                   " && prefix/bin/ukeytool create ukey_zh --algo sm2 --subject '/CN=周工/O=测试院'"
                   " --pin-file pin_zh --retries 5 --seal-name 周工章 --seal-type 法人章 --seal-code 1101000000077 --seal-picture seal.bmp"
                   " --kdf-iterations 10000 >ukey_zh.log 2>&1") == 0;
  }
  void SetUp() override {
    ASSERT_TRUE(Workspace::Get().ready()) << Workspace::Get().setupLog();
    ASSERT_TRUE(ready_) << slurp(Workspace::Get().path("ukey_zh.log"));
  }
  // The retry counter text of the device's only slot.
  static std::string Retries() {
    for (const auto& entry : fs::recursive_directory_iterator(Workspace::Get().path("ukey_zh"))) {
      if (entry.path().filename() == "retries") return slurp(entry.path());
    }
    return "(no counter)";
  }
  // sealcad sign with the PIN from `pinArgs` (options, or an environment assignment before the
  // command when it starts with "SEALCAD_PIN=") and `input` on standard input.
  static Outcome Sign(const std::string& environment, const std::string& pinArgs, const std::string& input) {
    Workspace& w = Workspace::Get();
    WriteFile(w.path("pin_input"), input);
    const std::string command = "cd " + shellQuoted(w.root().string()) + " && " + environment +
                                " XDG_DATA_HOME=appdata prefix/bin/sealcad --ukey ukey_zh sign floor_plan.dxf"
                                " -o zh_out.dxf --cert 0 " +
                                pinArgs + " --at 100,100 --corner 2000,2000 <pin_input >stdout.txt 2>stderr.txt";
    Outcome o;
    o.status = shell(command);
    o.out = slurp(w.path("stdout.txt"));
    o.err = slurp(w.path("stderr.txt"));
    return o;
  }
  static inline bool ready_ = false;
};

TEST_F(ChinesePinTest, OpensTheKeyFromEveryPinSource) {
  struct Case {
    const char* name;
    std::string environment;
    std::string pinArgs;
    std::string input;
  };
  const Case cases[] = {
      {"--pin-file", "", "--pin-file pin_zh", ""},
      {"--pin-stdin", "", "--pin-stdin", std::string(kChinesePin) + "\n"},
      {"SEALCAD_PIN", "SEALCAD_PIN=" + shellQuoted(kChinesePin), "", ""},
  };
  for (const Case& c : cases) {
    const Outcome o = Sign(c.environment, c.pinArgs, c.input);
    EXPECT_EQ(o.err.find("密码错误"), std::string::npos) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find("未找到印章信息"), std::string::npos) << c.name << ": past the PIN: " << o.err;
    EXPECT_EQ(Retries(), "5/5\n") << c.name;
  }
  // A different Chinese PIN is still a wrong PIN and spends a try.
  const Outcome wrong = Sign("", "--pin-file pin_zh_wrong", "");
  EXPECT_NE(wrong.err.find("密码错误"), std::string::npos) << wrong.err;
  EXPECT_EQ(Retries(), "4/5\n");
  const Outcome right = Sign("", "--pin-file pin_zh", "");
  EXPECT_EQ(Retries(), "5/5\n") << right.err;
}

}  // namespace
}  // namespace sealtest
