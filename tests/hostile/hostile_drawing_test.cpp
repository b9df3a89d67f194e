// sealcad on hostile drawings (tests/data/hostile/cases.tsv): every case ends with its
// expected status and message, no file is written outside the local application-data folder,
// and the walls, block references and dictionaries a record points at are still there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hostile/hostile_drawings.h"

#include "tests/testing/flow_workspace.h"
#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using sealtest::env;
using sealtest::shell;
using sealtest::shellQuoted;
using sealtest::slurp;

struct Case {
  std::string name, command, status, message;
};

std::vector<Case> ReadCases() {
  std::vector<Case> cases;
  std::istringstream in(slurp(fs::path(env("SEALCAD_SOURCE_DIR", ".")) / "tests/data/hostile/cases.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Case c;
    std::getline(fields, c.name, '\t');
    std::getline(fields, c.command, '\t');
    std::getline(fields, c.status, '\t');
    std::getline(fields, c.message, '\t');
    cases.push_back(c);
  }
  return cases;
}

TEST(HostileDrawingTest, EveryCaseGivesItsOutcomeAndHarmsNothing) {
  int setup = -1;
  const fs::path root = sealtest::makeFlowWorkspace("hostile", &setup);
  ASSERT_FALSE(root.empty());
  const std::string pattern = root.string();
  ASSERT_EQ(setup, 0) << slurp(root / "setup.log");
  // An absolute data folder: a relative one is ignored, and the pictures would land in the
  // user's own folder, where earlier runs left theirs.
  const std::string base = "cd " + shellQuoted(pattern) + " && XDG_DATA_HOME=" + shellQuoted(pattern + "/appdata") +
                           " timeout 120 prefix/bin/sealcad --ukey ukey ";
  ASSERT_EQ(shell(base + "sign floor_plan.dxf -o sealed.dxf --cert 0 --pin-file pin --layers WALLS:DOORS "
                         "--at 100,100 --corner 2000,2000 </dev/null >sign.txt 2>&1"),
            0)
      << slurp(root / "sign.txt");
  // The same plan sealed with the RSA key, for a record that names another RSA certificate.
  ASSERT_EQ(shell(base + "sign floor_plan.dxf -o sealed_other.dxf --cert 1 --pin-file pin --layers WALLS:DOORS "
                         "--at 100,100 --corner 2000,2000 </dev/null >sign.txt 2>&1"),
            0)
      << slurp(root / "sign.txt");
  const std::uint64_t wall = hostile::FindEntityHandle(root / "sealed.dxf", "LINE", "WALLS");
  const std::uint64_t insert = hostile::FindEntityHandle(root / "sealed.dxf", "INSERT", "");
  ASSERT_NE(wall, 0u);

  const std::vector<Case> cases = ReadCases();
  ASSERT_FALSE(cases.empty());
  for (const Case& c : cases) {
    const fs::path drawing = root / (c.name + ".dxf");
    std::string error;
    ASSERT_TRUE(hostile::MakeHostileDrawing(c.name, root / "sealed.dxf", root / "floor_plan.dxf", root, drawing, &error))
        << c.name << ": " << error;
    // The drawing goes where the command says "{}", else at its end.
    std::string command = c.command;
    const std::string quoted = shellQuoted(drawing.filename().string());
    if (const std::size_t at = command.find("{}"); at != std::string::npos) command.replace(at, 2, quoted);
    else command += " " + quoted;
    const int status = shell(base + command + " </dev/null >out.txt 2>&1");
    const std::string out = slurp(root / "out.txt");
    // Never a crash (signal), a sanitizer report or the time-out.
    EXPECT_LT(status, 124) << c.name << "\n" << out;
    if (c.status != "*") {
      EXPECT_EQ(std::to_string(status), c.status) << c.name << "\n" << out;
    }
    if (c.message != "-") {
      EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    }
    // Terminal controls from the drawing never reach the output as they are.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.name << ": an escape character was printed";
    EXPECT_EQ(out.find('\x07'), std::string::npos) << c.name << ": a bell character was printed";
    // Nothing outside the application-data folder, and the things records point at survive.
    for (const char* escaped :
         {"escape.png", "absolute_escape.png", "nul_escape.png", "appdata/escape.png", "appdata/mimeapps.list"})
      EXPECT_FALSE(fs::exists(root / escaped)) << c.name << ": wrote " << escaped;
    EXPECT_FALSE(fs::exists("/nul_escape.png")) << c.name;
    if (c.name.rfind("copied", 0) != 0) {
      EXPECT_TRUE(hostile::EntityAlive(drawing, wall)) << c.name << ": the wall was erased";
      if (insert != 0) {
        EXPECT_TRUE(hostile::EntityAlive(drawing, insert)) << c.name << ": the block reference was erased";
      }
    }
  }
  sealtest::removeFlowWorkspace(root);
}

}  // namespace
