// sealcad verify on folders and many drawings (docs/verify-report.md): which files a folder
// stands for, results in the order given whether the drawings are verified in this process or in
// workers, the exit status of a mixed run, JSON lines against the JSON report and its schema,
// and a module that cannot be loaded by any worker.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing/flow_workspace_suite.h"
#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using sealtest::Outcome;
using sealtest::shell;
using sealtest::shellQuoted;
using sealtest::slurp;

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class VerifyFoldersTest : public sealtest::FlowWorkspaceSuite<VerifyFoldersTest> {
 public:
  static constexpr const char* kWorkspaceName = "verify-folders";

 protected:
  // The drawings every test uses, made once: tree/ holds a valid, a not trusted, a broken, an
  // unreadable and an unsealed drawing, a text file, a link loop, a link to a drawing inside the
  // folder and one to a drawing outside it.
  void SetUp() override {
    sealtest::FlowWorkspaceSuite<VerifyFoldersTest>::SetUp();
    if (HasFatalFailure() || fs::exists(path("tree"))) return;
    ASSERT_EQ(sign("floor_plan.dxf", "valid.dxf", 0).status, 0);
    // The forger's key device holds a self-signed certificate: intact, but not trusted.
    ASSERT_EQ(sign("floor_plan.dxf", "untrusted.dxf", 0, "forged").status, 0);
    ASSERT_EQ(shell("cd " + shellQuoted(root_->string()) + " && /usr/bin/python3 edit.py valid.dxf moved.dxf move WALLS"), 0);
    fs::create_directories(path("tree/sub/deeper"));
    fs::copy_file(path("valid.dxf"), path("tree/a_valid.dxf"));
    fs::copy_file(path("untrusted.dxf"), path("tree/sub/b_untrusted.Dxf"));
    fs::copy_file(path("moved.dxf"), path("tree/sub/deeper/c_moved.dxf"));
    fs::copy_file(path("floor_plan.dxf"), path("tree/d_plain.DXF"));
    WriteText(path("tree/e_broken.dxf"), "0\nSECTION\n2\nENTITIES\n0\nLINE\n");
    WriteText(path("tree/f_notes.txt"), "not a drawing\n");
    fs::create_directory_symlink("..", path("tree/sub/deeper/loop"));
    fs::create_symlink("../a_valid.dxf", path("tree/sub/g_inside.dxf"));
    fs::create_symlink("../../valid.dxf", path("tree/sub/outside.dxf"));
    fs::create_directory(path("empty"));
  }

  fs::path path(const std::string& name) const { return *root_ / name; }
  Outcome sealcad(const std::string& args, const std::string& ukey = "ukey") {
    return sealtest::runIn(*root_, "XDG_DATA_HOME=" + shellQuoted((*root_ / "appdata").string()) +
                                       " timeout 120 prefix/bin/sealcad --ukey " + ukey + " " + args);
  }
  Outcome sign(const std::string& in, const std::string& out, int cert, const std::string& ukey = "ukey") {
    return sealcad("sign " + in + " -o " + out + " --cert " + std::to_string(cert) +
                       " --pin-file pin --layers WALLS --at 100,100 --corner 2000,2000",
                   ukey);
  }
  static Json::Value parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    in >> value;
    return value;
  }
};

// The files tree/ stands for, in the order they are reported, with their statuses.
const std::vector<std::pair<std::string, std::string>> kTreeResults = {
    {"tree/a_valid.dxf", "valid"},
    {"tree/d_plain.DXF", "no-seal"},
    {"tree/e_broken.dxf", "unreadable"},
    {"tree/sub/b_untrusted.Dxf", "not-trusted"},
    {"tree/sub/deeper/c_moved.dxf", "invalid"},
    {"tree/sub/g_inside.dxf", "valid"},
};

TEST_F(VerifyFoldersTest, AFolderGivesItsDrawingsInPathOrderInWorkersAsInOneProcess) {
  std::string reports[2];
  const char* jobs[2] = {" --jobs 1", " --jobs 2"};
  for (int i = 0; i < 2; ++i) {
    const Outcome o = sealcad(std::string("verify tree --json") + jobs[i]);
    EXPECT_EQ(o.status, 3) << jobs[i] << "\n" << o.err;
    std::vector<std::pair<std::string, std::string>> results;
    const Json::Value report = parse(o.out);
    for (const Json::Value& drawing : report["drawings"])
      results.emplace_back(drawing["drawing"].asString(), drawing["status"].asString());
    EXPECT_EQ(results, kTreeResults) << jobs[i] << "\n" << o.out;
    EXPECT_NE(o.err.find("skipped tree/sub/outside.dxf: the link points out of tree"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("verified "), std::string::npos) << "no progress line off a terminal: " << o.err;
    reports[i] = o.out;
  }
  EXPECT_EQ(reports[0], reports[1]);

  // The text report keeps the same order.
  const Outcome text = sealcad("verify tree");
  std::vector<std::string> drawings;
  std::istringstream lines(text.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Drawing: ", 0) == 0) drawings.push_back(line.substr(9));
  ASSERT_EQ(drawings.size(), kTreeResults.size()) << text.out;
  for (std::size_t i = 0; i < drawings.size(); ++i) EXPECT_EQ(drawings[i], kTreeResults[i].first);
}

TEST_F(VerifyFoldersTest, ExitStatusIsTheMostSevereOfAllDrawingsGiven) {
  struct Case {
    const char* args;
    int status;
  } cases[] = {
      {"valid.dxf tree/sub/g_inside.dxf", 0},
      {"valid.dxf floor_plan.dxf", 2},
      {"floor_plan.dxf untrusted.dxf valid.dxf", 5},
      {"untrusted.dxf moved.dxf floor_plan.dxf", 1},
      {"tree/sub", 1},
      {"moved.dxf tree/e_broken.dxf", 3},
      {"tree valid.dxf", 3},
      // A file given by name is read whatever its name; a text file cannot be.
      {"tree/f_notes.txt valid.dxf", 3},
      {"empty", 2},
      {"empty valid.dxf", 0},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {" --jobs 1", ""}) {
      const Outcome o = sealcad("verify " + std::string(c.args) + jobs + " --json");
      EXPECT_EQ(o.status, c.status) << c.args << jobs << "\n" << o.err;
      if (!o.out.empty()) {
        EXPECT_EQ(parse(o.out)["exitCode"].asInt(), c.status) << c.args << jobs;
      }
    }
  }
  const Outcome empty = sealcad("verify empty");
  EXPECT_NE(empty.err.find("no DXF drawing in empty"), std::string::npos) << empty.err;
  EXPECT_NE(empty.err.find("no drawing to verify"), std::string::npos) << empty.err;
}

TEST_F(VerifyFoldersTest, JsonLinesAreTheJsonReportsDrawingsAndFollowItsSchema) {
  const Outcome json = sealcad("verify tree valid.dxf --json");
  const Outcome lines = sealcad("verify tree valid.dxf --jsonl");
  EXPECT_EQ(lines.status, json.status);
  const Json::Value drawings = parse(json.out)["drawings"];
  std::vector<std::string> texts;
  std::istringstream in(lines.out);
  for (std::string line; std::getline(in, line);) texts.push_back(line);
  ASSERT_EQ(texts.size(), drawings.size()) << lines.out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].find('\n'), std::string::npos);
    EXPECT_EQ(parse(texts[i]), drawings[static_cast<int>(i)]) << texts[i];
  }

  WriteText(path("report.jsonl"), lines.out);
  const std::string schema = sealtest::env("SEALCAD_SOURCE_DIR", ".") + "/docs/verify-report.schema.json";
  const std::string check =
      "cd " + shellQuoted(root_->string()) +
      " && /usr/bin/python3 -c 'import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "line_schema = {\"$defs\": schema[\"$defs\"], \"$ref\": \"#/$defs/drawing\"}\n"
      "for line in open(sys.argv[2]): jsonschema.validate(json.loads(line), line_schema)' " +
      shellQuoted(schema) + " report.jsonl > schema.log 2>&1";
  EXPECT_EQ(shell(check), 0) << slurp(path("schema.log"));
}

TEST_F(VerifyFoldersTest, AModuleNoWorkerCanLoadEndsTheRunWithOneMessageAndNoReport) {
  for (const char* jobs : {" --jobs 1", " --jobs 2"}) {
    const Outcome o = sealcad("--module nowhere.arx verify tree valid.dxf --json" + std::string(jobs));
    EXPECT_EQ(o.status, 1) << jobs;
    EXPECT_TRUE(o.out.empty()) << o.out;
    const std::size_t first = o.err.find("nowhere.arx");
    ASSERT_NE(first, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("nowhere.arx", first + 1), std::string::npos) << "said once: " << o.err;
  }
}

TEST_F(VerifyFoldersTest, ProgressIsShownOnATerminal) {
  // script(1) gives sealcad a pseudo-terminal for standard output and standard error.
  const Outcome o = sealtest::runIn(
      *root_, "XDG_DATA_HOME=" + shellQuoted((*root_ / "appdata").string()) +
                  " timeout 120 script -qec 'prefix/bin/sealcad --ukey ukey verify tree --jsonl' /dev/null");
  EXPECT_NE(o.out.find("verified 6/6 drawings, 4 seals, "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" drawings/s"), std::string::npos) << o.out;
}

}  // namespace
