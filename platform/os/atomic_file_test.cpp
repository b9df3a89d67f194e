// The atomic writer with each of its file-system calls broken in turn: the target is the old
// file or the new one, never a mix, no temporary file stays behind, and the folder is
// flushed only after the rename.
#include "platform/os/atomic_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/testing/test_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The calls made, in order, and the one to break ("" for none).
std::vector<std::string> gCalls;
// SetUp clears this and gCalls before each test, so a name left from an earlier test never breaks
// a call in the next one.
std::string gBreak;

// Every wrapper calls this before anything else, so gCalls lists the calls in the order AtomicFile
// made them, including the one that was broken.
bool Broken(const char* what) {
  gCalls.push_back(what);
  return gBreak == what;
}
int CreateTemp(char* name) {
  // A broken call fails before the real one runs, returning -1 with errno set as the system call
  // would, so no temporary file exists after a broken create.
  if (Broken("create")) return errno = ENOSPC, -1;
  return SystemFileWriteOps().createTemp(name);
}
ssize_t Write(int fd, const void* data, std::size_t size) {
  if (Broken("write")) return errno = ENOSPC, -1;
  return SystemFileWriteOps().write(fd, data, size);
}
int Sync(int fd) {
  if (Broken("sync")) return errno = EIO, -1;
  return SystemFileWriteOps().sync(fd);
}
int Close(int fd) {
  // A failing close(2) has still released the descriptor.
  SystemFileWriteOps().close(fd);
  // The real close has already run by this point, so a broken close leaves no open descriptor
  // behind, only the reported failure.
  if (Broken("close")) return errno = EIO, -1;
  return 0;
}
int Rename(const char* from, const char* to) {
  if (Broken("rename")) return errno = EROFS, -1;
  return SystemFileWriteOps().rename(from, to);
}
int SyncFolder(const char* path) {
  if (Broken("syncFolder")) return errno = EIO, -1;
  return SystemFileWriteOps().syncFolder(path);
}
// Initialized in FileWriteOps member order; an AtomicFile built with these ops goes through the
// wrappers instead of SystemFileWriteOps.
constexpr FileWriteOps kCountingOps{CreateTemp, Write, Sync, Close, Rename, SyncFolder};

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Target and Names both build on this folder's path, so the test stops here if the folder has
    // none.
    ASSERT_FALSE(folder_.path().empty());
    gCalls.clear();
    gBreak.clear();
  }

  std::string Target() const { return (dir_ / "file.bin").string(); }
  static std::string Contents(const std::string& path) { return testing::ReadFileText(path); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }
  // The && chain stops at the first step that fails, so a failing Open skips Write and Commit, and
  // their calls never reach gCalls.
  bool Write(const std::string& text, WriteMode mode = WriteMode::kReplace) {
    AtomicFile file(kCountingOps);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return file.Open(Target(), TempTemplateFor(Target()), 0640) && file.Write(bytes) && file.Commit(mode);
  }

  testing::TempDir folder_{"atomic-file"};
  const fs::path dir_{folder_.path()};
};

TEST_F(AtomicFileTest, AWriteFlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
  ASSERT_TRUE(Write("new"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"create", "write", "sync", "close", "rename", "syncFolder"}));
  EXPECT_EQ(Contents(Target()), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"file.bin"});
  // The 0640 passed to Open must hold on the renamed target: owner read and write, group read,
  // nothing for others.
  EXPECT_EQ(fs::status(Target()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(AtomicFileTest, EachBrokenCallLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* call;
    bool written;  // the new contents are in place all the same
    AtomicFile::Step step;
  };
  // Only the folder flush comes after the rename, so breaking it leaves the new contents in place,
  // and Commit still succeeds with no failed step.
  const Case cases[] = {
      {"create", false, AtomicFile::Step::kCreate}, {"write", false, AtomicFile::Step::kWrite},
      {"sync", false, AtomicFile::Step::kFlush},    {"close", false, AtomicFile::Step::kClose},
      {"rename", false, AtomicFile::Step::kRename}, {"syncFolder", true, AtomicFile::Step::kNone},
  };
  for (const Case& c : cases) {
    { std::ofstream(Target(), std::ios::binary) << "old"; }
    gBreak = c.call;
    AtomicFile file(kCountingOps);
    const std::string text = "new";
    const bool ok = file.Open(Target(), TempTemplateFor(Target()), 0644) &&
                    file.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) &&
                    file.Commit();
    // Discard runs after every case, committed or not, and the target still holds its expected
    // contents with no temporary file beside it.
    file.Discard();
    EXPECT_EQ(ok, c.written) << c.call;
    EXPECT_EQ(file.failedStep(), c.step) << c.call;
    EXPECT_EQ(Contents(Target()), c.written ? "new" : "old") << c.call;
    EXPECT_EQ(Names(), std::vector<std::string>{"file.bin"}) << c.call << ": a temporary file stayed";
  }
}

TEST_F(AtomicFileTest, CreateNewNeverReplacesAFile) {
  { std::ofstream(Target(), std::ios::binary) << "old"; }
  int error = 0;
  const std::string text = "new";
  // kCreateNew refuses an existing target and reports EEXIST through the out parameter, leaving
  // the old contents and no temporary file.
  EXPECT_FALSE(WriteFileAtomically(Target(), TempTemplateFor(Target()),
                                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0644,
                                   WriteMode::kCreateNew, &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(Contents(Target()), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"file.bin"});
}

TEST_F(AtomicFileTest, AnUncommittedFileLeavesNothing) {
  {
    // When this object goes out of scope uncommitted, its temporary file is removed, as the empty
    // folder afterwards shows.
    AtomicFile file;
    ASSERT_TRUE(file.Open(Target(), TempTemplateFor(Target()), 0644));
    EXPECT_EQ(Names().size(), 1u) << "the temporary file";
  }
  EXPECT_TRUE(Names().empty());
  AtomicFile none;
  // A path that ends in a slash names no file, so Open fails.
  EXPECT_FALSE(none.Open((dir_ / "").string(), TempTemplateFor((dir_ / "").string()), 0644)) << "no file name";
}

}  // namespace
}  // namespace platform
