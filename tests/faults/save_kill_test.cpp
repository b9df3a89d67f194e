// A child process saves a drawing over and over, alternating between two versions, and is
// killed with SIGKILL at a random moment; each time the file must still read as a drawing and
// be byte for byte one of the two versions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "host/db/database.h"
#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;

using sealtest::slurp;

TEST(SaveKillTest, DrawingKilledWhileSavingIsAlwaysOneWholeVersion) {
  std::string pattern = (fs::temp_directory_path() / "save-kill-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir(pattern);
  const fs::path target = dir / "plan.dxf";
  const std::string source = std::getenv("SEALCAD_SOURCE_DIR") ? std::getenv("SEALCAD_SOURCE_DIR") : ".";

  // Two versions of the example plan that differ in a header value near the start and in the
  // file's length, so a torn file cannot pass for either.
  AcDbDatabase first, second;
  ASSERT_EQ(first.readDxfFile(source + "/examples/floor_plan.dxf"), Acad::eOk) << first.lastError();
  ASSERT_EQ(second.readDxfFile(source + "/examples/floor_plan.dxf"), Acad::eOk) << second.lastError();
  second.header().set("$PROJECTNAME", 1, std::string(4000, 'x'));
  ASSERT_EQ(second.saveAs((dir / "second.dxf").string()), Acad::eOk);
  ASSERT_EQ(first.saveAs((dir / "first.dxf").string()), Acad::eOk);
  const std::string versions[2] = {slurp(dir / "first.dxf"), slurp(dir / "second.dxf")};
  ASSERT_NE(versions[0], versions[1]);
  ASSERT_EQ(first.saveAs(target.string()), Acad::eOk);

  // Each kill waits for the child to finish saving one version (the child says so after every
  // save), alternately the second and the first, and then lands at a random moment of the next
  // save, within as long as one save takes in this build on this machine (a sanitizer build on
  // a busy machine saves many times slower than a plain one). So the kills reach every part of
  // a save while both versions turn up, however fast the machine is.
  // Both databases write the same file in turn. A save refuses to replace a file that changed
  // since this database last saw it, so each one takes the file as it now is first.
  const auto overwrite = [](AcDbDatabase& db, const fs::path& path) {
    db.watchFile(path.string());
    return db.saveAs(path.string());
  };
  const auto roundStart = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(overwrite(second, dir / "round.dxf"), Acad::eOk);
    ASSERT_EQ(overwrite(first, dir / "round.dxf"), Acad::eOk);
  }
  const auto oneSave =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - roundStart) / 10;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<long long> pause(0, std::max<long long>(oneSave.count(), 100));
  int sawSecond = 0;
  for (int run = 0; run < 200; ++run) {
    int saved[2];
    ASSERT_EQ(pipe(saved), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(saved[0]);
      for (;;) {
        if (overwrite(second, target) != Acad::eOk || ::write(saved[1], "2", 1) != 1) _exit(1);
        if (overwrite(first, target) != Acad::eOk || ::write(saved[1], "1", 1) != 1) _exit(1);
      }
    }
    ::close(saved[1]);
    const char wanted = run % 2 == 0 ? '2' : '1';
    char byte = 0;
    do {
      ASSERT_EQ(::read(saved[0], &byte, 1), 1) << "run " << run << ": the saving child stopped before saving";
    } while (byte != wanted);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    ::kill(child, SIGKILL);
    ::close(saved[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << ": the saving child stopped by itself";

    const std::string now = slurp(target);
    ASSERT_TRUE(now == versions[0] || now == versions[1]) << "run " << run << ": torn file of " << now.size()
                                                          << " bytes";
    sawSecond += now == versions[1];
    AcDbDatabase reread;
    ASSERT_EQ(reread.readDxfFile(target.string()), Acad::eOk) << "run " << run << ": " << reread.lastError();
    // The temporary files of killed saves are left behind; clear them so the folder stays small.
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind(".plan.dxf.", 0) == 0) fs::remove(entry.path());
  }
  // The kills must have landed at different moments, or the loop proves little.
  EXPECT_GT(sawSecond, 0);
  EXPECT_LT(sawSecond, 200);
  fs::remove_all(dir);
}

}  // namespace
