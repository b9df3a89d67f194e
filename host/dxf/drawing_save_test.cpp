// How a save replaces a drawing file: through symbolic links, keeping mode and owner, never
// over a read-only file or one that changed on disk since it was read, never while another
// program holds the drawing lock, and sweeping up temporary files of killed saves. And how a
// read refuses anything but a regular file before opening it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/db/database.h"
#include "host/db/testing/file_contents.h"
#include "host/db/testing/temp_dir.h"
#include "host/dxf/save_file_ops.h"
#include "platform/os/file_lock.h"

namespace {

namespace fs = std::filesystem;
using cadhost::testing::slurp;
using cadhost::testing::TempDir;
using namespace std::chrono_literals;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A drawing saved once to `path` and read back from it, as an opened document has it.
void openSaved(AcDbDatabase& db, const std::string& path) {
  AcDbDatabase made;
  ASSERT_EQ(made.saveAs(path), Acad::eOk) << made.lastError();
  ASSERT_EQ(db.readDxfFile(path), Acad::eOk) << db.lastError();
}

TEST(DrawingSave, SymbolicLinksStayLinksAndTheirTargetIsReplaced) {
  TempDir dir;
  fs::create_directory(dir.file("real"));
  struct Case {
    const char* name;
    std::string link;
    std::string linkText;  // what the link says
    std::string target;    // the file the save must write
  };
  const Case cases[] = {
      {"relative link", dir.file("rel.dxf"), "real/a.dxf", dir.file("real/a.dxf")},
      {"absolute link", dir.file("abs.dxf"), dir.file("real/b.dxf"), dir.file("real/b.dxf")},
      {"chain of links", dir.file("chain.dxf"), "rel2.dxf", dir.file("real/c.dxf")},
      {"link to a file not made yet", dir.file("dangling.dxf"), "real/new.dxf", dir.file("real/new.dxf")},
  };
  fs::create_symlink("real/c.dxf", dir.file("rel2.dxf"));
  for (const Case& c : cases) {
    if (std::string(c.name) != "link to a file not made yet") {
      AcDbDatabase first;
      ASSERT_EQ(first.saveAs(c.target), Acad::eOk) << c.name;
    }
    fs::create_symlink(c.linkText, c.link);
    AcDbDatabase db;
    db.header().set("$PROJECTNAME", 1, c.name);
    ASSERT_EQ(db.saveAs(c.link), Acad::eOk) << c.name << ": " << db.lastError();
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.name << ": the link is kept";
    EXPECT_EQ(fs::read_symlink(c.link).string(), c.linkText) << c.name;
    EXPECT_NE(slurp(c.target).find(c.name), std::string::npos) << c.name << ": the target holds the save";
    EXPECT_EQ(db.fileName(), c.link) << c.name << ": later saves go through the link too";
    ASSERT_EQ(db.save(), Acad::eOk) << c.name << ": " << db.lastError();
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.name;
  }
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << "left beside the links: " << entry.path();
}

TEST(DrawingSave, TheFilesModeAndOwnerAreKept) {
  TempDir dir;
  const std::string path = dir.file("m.dxf");
  for (const mode_t mode : {0600, 0640, 0664, 0604}) {
    AcDbDatabase db;
    openSaved(db, path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    db.watchFile(path);
    ASSERT_EQ(db.save(), Acad::eOk) << std::oct << mode << ": " << db.lastError();
    EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
  }
  if (::geteuid() != 0) {
    std::printf("[ SKIPPED  ] owner: only root may give a file away\n");
    return;
  }
  AcDbDatabase db;
  openSaved(db, path);
  ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  db.watchFile(path);
  ASSERT_EQ(db.save(), Acad::eOk) << db.lastError();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
}

TEST(DrawingSave, AFileWithoutWritePermissionIsNeverReplaced) {
  TempDir dir;
  const std::string path = dir.file("r.dxf");
  AcDbDatabase db;
  openSaved(db, path);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  db.watchFile(path);
  const std::string before = slurp(path);
  EXPECT_EQ(db.save(), Acad::eDwgIsReadOnly) << "refused even for root";
  EXPECT_NE(db.lastError().find("read-only"), std::string::npos) << db.lastError();
  EXPECT_EQ(slurp(path), before);
  EXPECT_EQ(modeOf(path), 0444u);
}

TEST(DrawingSave, AFileChangedOnDiskAfterItWasReadIsNotReplaced) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
  };
  const Case cases[] = {
      {"rewritten in place", [](const std::string& p) { std::ofstream(p, std::ios::app) << "999\nEDITED\n"; }},
      {"replaced by another file",
       [](const std::string& p) {
         std::ofstream(p + ".new") << "0\nEOF\n";
         fs::rename(p + ".new", p);
       }},
      {"removed", [](const std::string& p) { fs::remove(p); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("c.dxf");
    AcDbDatabase db;
    openSaved(db, path);
    ASSERT_EQ(db.save(), Acad::eOk) << c.name << ": our own save does not count as a change";
    c.change(path);
    const std::string theirs = fs::exists(path) ? slurp(path) : std::string();
    EXPECT_EQ(db.save(), Acad::eFileChangedOnDisk) << c.name;
    EXPECT_NE(db.lastError().find("changed on disk"), std::string::npos) << c.name << ": " << db.lastError();
    EXPECT_EQ(fs::exists(path) ? slurp(path) : std::string(), theirs) << c.name << ": their file stays";
    EXPECT_EQ(db.saveAs(dir.file("elsewhere.dxf")), Acad::eOk) << c.name << ": another file can still be written";
  }
  // A file that appears where there was none after the output was chosen is not overwritten.
  TempDir dir;
  AcDbDatabase db;
  db.watchFile(dir.file("out.dxf"));
  std::ofstream(dir.file("out.dxf")) << "someone's";
  EXPECT_EQ(db.saveAs(dir.file("out.dxf")), Acad::eFileChangedOnDisk);
  EXPECT_EQ(slurp(dir.file("out.dxf")), "someone's");
}

TEST(DrawingSave, AnotherHoldersLockRefusesTheSave) {
  TempDir dir;
  const std::string path = dir.file("l.dxf");
  AcDbDatabase db;
  openSaved(db, path);
  const std::string before = slurp(path);
  {
    platform::FileLock theirs;
    ASSERT_EQ(theirs.Acquire(platform::LockFileFor(path), 0ms), platform::FileLock::Result::kLocked);
    EXPECT_EQ(db.save(), Acad::eFileInUse);
    EXPECT_NE(db.lastError().find("in use by process"), std::string::npos) << db.lastError();
    EXPECT_EQ(slurp(path), before);
  }
  EXPECT_EQ(db.save(), Acad::eOk) << db.lastError();
  EXPECT_FALSE(fs::exists(platform::LockFileFor(path))) << "a save's own lock goes with it";

  // A database holding the lock keeps it until it is destroyed, and saves under it.
  ASSERT_EQ(db.lockFile(path, 0ms), Acad::eOk);
  AcDbDatabase other;
  EXPECT_EQ(other.lockFile(path, 50ms), Acad::eFileInUse);
  EXPECT_EQ(other.saveAs(path), Acad::eFileInUse);
  EXPECT_EQ(db.save(), Acad::eOk) << db.lastError();
  EXPECT_TRUE(fs::exists(platform::LockFileFor(path)));
}

TEST(DrawingSave, TemporaryFilesOfKilledSavesGoWithTheNextSave) {
  TempDir dir;
  const std::string path = dir.file("t.dxf");
  AcDbDatabase db;
  ASSERT_EQ(db.saveAs(path), Acad::eOk);
  struct Case {
    const char* name;
    bool stale;
  };
  const Case cases[] = {
      {".t.dxf.Ab3xYz", true},        // a killed save's file
      {".t.dxf.000000", true},        //
      {".t.dxf.bak", false},          // three characters
      {".t.dxf.Ab3xY", false},        // five characters
      {".t.dxf.Ab3xYz7", false},      // seven characters
      {".t.dxf.Ab-xYz", false},       // not a mkstemp character
      {".other.dxf.Ab3xYz", false},   // another drawing's
      {"t.dxf.Ab3xYz", false},        // not hidden
  };
  for (const Case& c : cases) std::ofstream(dir.file(c.name)) << "half a drawing";
  fs::create_directory(dir.file(".t.dxf.folder"));
  fs::create_symlink(dir.file("t.dxf"), dir.file(".t.dxf.linked"));
  ASSERT_EQ(db.save(), Acad::eOk) << db.lastError();
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir.file(c.name)), !c.stale) << c.name;
  EXPECT_TRUE(fs::is_directory(dir.file(".t.dxf.folder"))) << "only regular files go";
  EXPECT_TRUE(fs::is_symlink(dir.file(".t.dxf.linked")));
}

// The calls a save makes, through the save operations table.
std::vector<std::string> gSaveCalls;

cadhost::SaveFileOps CountingSaveOps() {
  return {[](char* name) { return gSaveCalls.push_back("create"), cadhost::systemSaveFileOps().createTemp(name); },
          [](int fd, const void* data, std::size_t size) {
            if (gSaveCalls.empty() || gSaveCalls.back() != "write") gSaveCalls.push_back("write");
            return cadhost::systemSaveFileOps().write(fd, data, size);
          },
          [](int fd) { return gSaveCalls.push_back("sync"), cadhost::systemSaveFileOps().sync(fd); },
          [](int fd) { return gSaveCalls.push_back("close"), cadhost::systemSaveFileOps().close(fd); },
          [](const char* from, const char* to) {
            return gSaveCalls.push_back("rename"), cadhost::systemSaveFileOps().rename(from, to);
          },
          [](const char* path) { return gSaveCalls.push_back("syncFolder"), cadhost::systemSaveFileOps().syncFolder(path); }};
}

// A crash right after a save must not bring the old drawing back: the folder's entry for the
// new file is flushed once the file is renamed into place.
TEST(DrawingSave, TheFolderIsFlushedAfterTheNewFileIsInPlace) {
  TempDir dir;
  AcDbDatabase db;
  gSaveCalls.clear();
  const cadhost::SaveFileOps previous = cadhost::setSaveFileOps(CountingSaveOps());
  const Acad::ErrorStatus saved = db.saveAs(dir.file("a.dxf"));
  cadhost::setSaveFileOps(previous);
  ASSERT_EQ(saved, Acad::eOk) << db.lastError();
  EXPECT_EQ(gSaveCalls, (std::vector<std::string>{"create", "write", "sync", "close", "rename", "syncFolder"}));
}

TEST(DrawingRead, ANamedPipeIsRefusedWithoutBeingOpened) {
  TempDir dir;
  const std::string pipe = dir.file("pipe.dxf");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // Opening a pipe for reading blocks until a writer comes: run the read in a child that an
  // alarm ends, so a hang fails the test instead of stopping the suite.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(10);
    AcDbDatabase db;
    const Acad::ErrorStatus es = db.readDxfFile(pipe);
    const bool said = db.lastError() == "cannot read " + pipe + ": not a regular file";
    ::_exit(es == Acad::eFileAccessErr && said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the read hung (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "refused with its message";
  AcDbDatabase db;
  EXPECT_EQ(db.readDxfFile(dir.path()), Acad::eFileAccessErr) << "a folder";
}

}  // namespace
