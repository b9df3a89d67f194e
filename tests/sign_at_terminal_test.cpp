// sealcad sign run by a person at a terminal (a real pseudo-terminal): the signing dialog is
// shown when the options leave something to choose, the person picks the certificate and the
// layers and types the PIN inside it without echo, and the signed drawing verifies with what
// the person chose. The workspace (installed tree, a key with an SM2 certificate in entry 1
// and an RSA certificate in entry 2, sealcloud) is tests/data/flow_workspace.sh's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing/flow_workspace_suite.h"
#include "tests/testing/pty_session.h"
#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using sealtest::PtySession;
using sealtest::shellQuoted;
using sealtest::slurp;

constexpr const char* kPin = "135790";  // the workspace key's PIN

class SignAtTerminalTest : public sealtest::FlowWorkspaceSuite<SignAtTerminalTest> {
 public:
  static constexpr const char* kWorkspaceName = "sign-tty";

 protected:

  // sealcad with the workspace's key and user folders, on a terminal of its own.
  std::unique_ptr<PtySession> sealcad(std::vector<std::string> args) {
    args.insert(args.begin(), {(*root_ / "prefix/bin/sealcad").string(), "--ukey", "ukey"});
    return std::make_unique<PtySession>(args, root_->string(),
                                        std::vector<std::string>{"XDG_DATA_HOME=" + (*root_ / "appdata").string()});
  }
  // The first seal of `drawing` as `sealcad verify --json` reports it (null without one).
  Json::Value verifiedSeal(const std::string& drawing) {
    const sealtest::Outcome o =
        sealtest::runIn(*root_, "XDG_DATA_HOME=" + shellQuoted((*root_ / "appdata").string()) +
                                    " prefix/bin/sealcad --ukey ukey verify " + drawing + " --json");
    Json::Value report;
    std::istringstream in(o.out);
    in >> report;
    return report["drawings"][0]["seals"][0];
  }

};


// The number the dialog shows before the layer row `layer` ("  4) [x]  WALLS"), or "".
std::string RowNumber(const std::string& shown, const std::string& layer) {
  std::smatch m;
  const std::regex row("(\\d+)\\) \\[[x ]\\]  " + layer + "\r?\n");
  return std::regex_search(shown, m, row) ? m[1].str() : std::string();
}

std::vector<std::string> Layers(const Json::Value& seal) {
  std::vector<std::string> names;
  for (const Json::Value& layer : seal["layers"]) names.push_back(layer.asString());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SignAtTerminalTest, PersonChoosesCertificateAndLayersAndTypesThePinInTheDialog) {
  auto s = sealcad({"sign", "floor_plan.dxf", "-o", "chosen.dxf", "--at", "100,100", "--corner", "2000,2000"});
  ASSERT_TRUE(s->started());
  // The dialog comes first, with what a person sees; no PIN is asked before it.
  ASSERT_TRUE(s->waitFor("keys:")) << s->shown();
  const std::string dialog = s->shown();
  EXPECT_THAT(dialog, Not(HasSubstr("PIN:")));
  EXPECT_THAT(dialog, HasSubstr("2 entries"));
  EXPECT_THAT(dialog, HasSubstr("[确定]  [取消]"));
  EXPECT_THAT(dialog, Not(HasSubstr("{btnOk}")));
  const std::string walls = RowNumber(dialog, "WALLS");
  const std::string doors = RowNumber(dialog, "DOORS");
  ASSERT_FALSE(walls.empty() || doors.empty()) << dialog;

  // Mistakes get a line and the dialog stays.
  s->type("2\r");
  EXPECT_TRUE(s->waitFor("could be picked from 2 lists")) << s->shown();
  s->type("证书 7\r");
  EXPECT_TRUE(s->waitFor("there is no entry 7")) << s->shown();

  s->type("证书 2\r");
  ASSERT_TRUE(s->waitFor(" > 2) ")) << s->shown();
  s->type("全部不保护\r");
  ASSERT_TRUE(s->waitFor("keys:")) << s->shown();
  s->type("保护图层 " + walls + " " + doors + "\r");
  ASSERT_TRUE(s->waitFor("keys:")) << s->shown();
  s->type("pin\r");
  // The PIN is typed only once echo is off.
  ASSERT_TRUE(s->waitFor("(not shown): ")) << s->shown();
  s->type(std::string(kPin) + "\r");
  ASSERT_TRUE(s->waitFor("\"******\"")) << s->shown();
  s->type("确定\r");
  EXPECT_EQ(s->wait(), 0) << s->shown();
  EXPECT_THAT(s->shown(), Not(HasSubstr(kPin)));
  EXPECT_THAT(s->shown(), HasSubstr("SIGN_DICT0"));

  const Json::Value seal = verifiedSeal("chosen.dxf");
  EXPECT_TRUE(seal["valid"].asBool()) << seal;
  EXPECT_EQ(seal["signer"]["holder"].asString(), "李工") << seal;
  EXPECT_EQ(Layers(seal), (std::vector<std::string>{"DOORS", "WALLS"})) << seal;
}

// What the options answer is filled in; the dialog is shown only while something is left, and
// Escape (the key itself) cancels without a seal.
TEST_F(SignAtTerminalTest, OptionsFillTheDialogAndOnlyAFullAnswerSkipsIt) {
  const std::vector<std::string> at{"--at", "100,100", "--corner", "2000,2000"};
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string keys;   // typed once the dialog shows ("" when it must not show)
    int status;
    const char* holder;  // the seal's signer, or nullptr when no seal may be made
    std::vector<std::string> layers;
  };
  const Case cases[] = {
      {"everything answered: no dialog", {"--cert", "1", "--pin-file", "pin", "--layers", "TEXT"}, "", 0, "李工",
       {"TEXT"}},
      {"PIN missing: asked in the dialog, the rest filled in", {"--cert", "1", "--layers", "TEXT:HATCH"},
       "pin\r" + std::string(kPin) + "\r确定\r", 0, "李工", {"HATCH", "TEXT"}},
      {"layers missing: all marked, the PIN filled in", {"--pin-file", "pin"}, "确定\r", 0, "张工",
       {"0", "DIMENSIONS", "DOORS", "Defpoints", "FURNITURE", "HATCH", "TEXT", "WALLS", "WINDOWS"}},
      {"the ESC key cancels", {}, "\x1b\r", 1, nullptr, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = "options" + std::to_string(n++) + ".dxf";
    std::vector<std::string> args{"sign", "floor_plan.dxf", "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), at.begin(), at.end());
    auto s = sealcad(args);
    ASSERT_TRUE(s->started());
    if (!c.keys.empty()) {
      ASSERT_TRUE(s->waitFor("keys:")) << s->shown();
      if (c.keys.rfind("pin\r", 0) == 0) {
        s->type("pin\r");
        ASSERT_TRUE(s->waitFor("(not shown): ")) << s->shown();
        s->type(c.keys.substr(4));
      } else {
        s->type(c.keys);
      }
    }
    EXPECT_EQ(s->wait(), c.status) << s->shown();
    EXPECT_THAT(s->shown(), Not(HasSubstr(kPin)));
    if (c.keys.empty()) {
      EXPECT_THAT(s->shown(), Not(HasSubstr("keys:")));
    }
    const Json::Value seal = verifiedSeal(out);
    if (c.holder == nullptr) {
      EXPECT_TRUE(seal.isNull()) << seal;
      continue;
    }
    EXPECT_TRUE(seal["valid"].asBool()) << seal;
    EXPECT_EQ(seal["signer"]["holder"].asString(), c.holder) << seal;
    EXPECT_EQ(Layers(seal), c.layers) << seal;
  }
}

}  // namespace
