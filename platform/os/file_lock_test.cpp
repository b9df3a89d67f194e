/*
 * Tests FileLock and LockFileFor, each fixture test working in a fresh temporary folder. The cases
 * cover two locks in one process refusing each other, a waiter getting the lock when another
 * thread lets go, a forked child that exits while holding the lock, a plain flock taken without
 * FileLock, and paths where no lock file can be made. The fixture makes the folder with mkdtemp
 * and removes it afterwards, giving the owner all permissions back first.
 */
#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "file-lock-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in pattern's own buffer, so afterwards pattern holds the name of
    // the folder it made.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overloads make cleanup failures pass silently instead of throwing from
    // TearDown.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  std::string lockPath() const { return (dir_ / ".a.dxf.lock").string(); }

  fs::path dir_;
};

TEST(LockFileName, IsAHiddenNameBesideTheFile) {
  EXPECT_EQ(LockFileFor("/d/plans/floor.dxf"), "/d/plans/.floor.dxf.lock");
  EXPECT_EQ(LockFileFor("floor.dxf"), ".floor.dxf.lock");
  EXPECT_EQ(LockFileFor("/floor.dxf"), "/.floor.dxf.lock");
}

TEST_F(FileLockTest, ASecondHolderIsRefusedWithTheFirstOnesProcessId) {
  FileLock first, second;
  ASSERT_EQ(first.Acquire(lockPath(), 0ms), FileLock::Result::kLocked);
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.Acquire(lockPath(), 150ms, &why), FileLock::Result::kBusy);
  // kBusy is only returned once the whole wait has run out, so at least 150 ms must have passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "it waits the time it was given";
  // Both locks live in this process, so the process id that first wrote into the lock file is this
  // test's own.
  EXPECT_EQ(why, "process " + std::to_string(::getpid()));
  EXPECT_FALSE(second.held());
  first.Release();
  EXPECT_FALSE(fs::exists(lockPath())) << "letting go removes the lock file";
  EXPECT_EQ(second.Acquire(lockPath(), 0ms), FileLock::Result::kLocked);
}

TEST_F(FileLockTest, AWaiterGetsTheLockOnceTheHolderLetsGo) {
  FileLock first;
  ASSERT_EQ(first.Acquire(lockPath(), 0ms), FileLock::Result::kLocked);
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    first.Release();
  });
  FileLock second;
  EXPECT_EQ(second.Acquire(lockPath(), 5000ms), FileLock::Result::kLocked);
  releaser.join();
  EXPECT_TRUE(fs::exists(lockPath())) << "the new holder's file";
}

TEST_F(FileLockTest, ALockFileLeftByADeadHolderIsTakenOver) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock;
    // _exit skips destructors, so this FileLock never lets go and its lock file stays; the kernel
    // drops the flock when the child ends.
    if (lock.Acquire(lockPath(), 0ms) != FileLock::Result::kLocked) ::_exit(1);
    ::_exit(0);  // dies holding it: no Release, the file stays
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The leftover file must exist here, or the takeover below would only test a fresh acquire.
  ASSERT_TRUE(fs::exists(lockPath()));
  FileLock lock;
  EXPECT_EQ(lock.Acquire(lockPath(), 0ms), FileLock::Result::kLocked);
}

TEST_F(FileLockTest, AnotherProgramHoldingFlockOnTheLockFileKeepsUsOut) {
  // The documented protocol: flock(2) on the lock file, as the flock(1) tool does.
  const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  FileLock lock;
  std::string why;
  // open with O_CREAT wrote nothing into the file, so Acquire finds no process id to name.
  EXPECT_EQ(lock.Acquire(lockPath(), 0ms, &why), FileLock::Result::kBusy);
  EXPECT_EQ(why, "another program") << "no process id was written";
  ::close(fd);
  EXPECT_EQ(lock.Acquire(lockPath(), 0ms), FileLock::Result::kLocked);
}

TEST_F(FileLockTest, FoldersThatCannotHoldALockFileFail) {
  struct Case {
    const char* name;
    std::string path;
  };
  std::ofstream(dir_ / "plain") << "x";
  fs::create_directory(dir_ / "link-target");
  // The link points at a name that does not exist yet, so following it would create a file there.
  fs::create_symlink(dir_ / "elsewhere", dir_ / ".planted.lock");
  const Case cases[] = {
      {"missing folder", (dir_ / "missing" / ".a.lock").string()},
      {"a file for a folder", (dir_ / "plain" / ".a.lock").string()},
      {"a symbolic link under the lock file's name", (dir_ / ".planted.lock").string()},
  };
  for (const Case& c : cases) {
    FileLock lock;
    std::string why;
    EXPECT_EQ(lock.Acquire(c.path, 0ms, &why), FileLock::Result::kFailed) << c.name;
    // The message on failure must name the path that could not be used.
    EXPECT_NE(why.find(c.path), std::string::npos) << c.name << ": " << why;
  }
  // Acquire refused the dangling link rather than creating its target through it.
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere")) << "nothing is made through the link";
}

}  // namespace
}  // namespace platform
