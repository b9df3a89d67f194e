/*
 * Checks picture files end to end in a scratch folder named after the process: saving by extension
 * or by explicit type, loading by content, refusals that keep the old file, write modes and
 * permissions, and loads of things that are not pictures. Each test starts with an empty folder
 * from SetUp and loses it in TearDown. ExpectOnlyFiles counts the entries to catch temporary files
 * left behind by a save.
 */
#include "platform/gdi/image_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/os/testing/test_files.h"
#include "platform/gdi/testing/bmp_builder.h"

namespace platform::gdi {
namespace {

namespace fs = std::filesystem;

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gdi-image-file-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Contents(const std::string& path) { return platform::testing::ReadFileText(path); }
  // No temporary files may stay behind after a save, whatever its outcome.
  void ExpectOnlyFiles(std::size_t count) const {
    std::size_t n = 0;
    // Every entry counts, hidden ones included, so a stray temporary file raises the count.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++n;
    EXPECT_EQ(n, count);
  }
  fs::path dir_;
};

// Six by four pixels, each a different PatternColor, so a swapped row or channel shows up as a
// mismatch.
Bitmap Picture(PixelFormat format) {
  Bitmap b;
  b.Create(6, 4, format);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) b.SetPixel(x, y, testing::PatternColor(x, y));
  return b;
}

TEST_F(ImageFileTest, SavesByExtensionAndLoadsByContent) {
  struct Case {
    const char* name;
    PixelFormat format;
    const char* signature;
  };
  // Mixed letter case in the extensions exercises EndsWithNoCase, and the signature check proves
  // the bytes follow the name, not just that the round trip works.
  const Case cases[] = {
      {"a.bmp", PixelFormat::kRgb24, "BM"},
      {"b.BMP", PixelFormat::kArgb32, "BM"},
      {"c.png", PixelFormat::kRgb24, "\x89PNG"},
      {"d.Png", PixelFormat::kArgb32, "\x89PNG"},
  };
  for (const Case& c : cases) {
    const Bitmap source = Picture(c.format);
    std::string error;
    ASSERT_TRUE(SaveImageFile(Path(c.name), source, &error)) << c.name << ": " << error;
    // rfind from position 0 can only match at the start, so this is a starts-with test.
    EXPECT_EQ(Contents(Path(c.name)).rfind(c.signature, 0), 0u) << c.name;
    Bitmap back;
    ASSERT_TRUE(LoadImageFile(Path(c.name), back, &error)) << c.name << ": " << error;
    EXPECT_EQ(back.hasAlpha(), source.hasAlpha()) << c.name;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(back.GetPixel(x, y), source.GetPixel(x, y)) << c.name;
  }
  ExpectOnlyFiles(4);
}

TEST_F(ImageFileTest, RefusalsLeaveTheOldFileIntact) {
  const std::string existing = Path("old.png");
  { std::ofstream(existing) << "old contents"; }
  struct Case {
    const char* name;
    std::string path;
    Bitmap bitmap;
    SaveOptions options;
  };
  // Each case must fail with a reason and leave old.png as written: kCreateNew meets an existing
  // name, an empty Bitmap is refused before any file is opened, ".gif" gives no type, and a
  // missing folder leaves nowhere to create the temporary file.
  const Case cases[] = {
      {"create-new over an existing file", existing, Picture(PixelFormat::kRgb24),
       {.mode = WriteMode::kCreateNew}},
      {"no picture", existing, Bitmap(), {}},
      {"unknown extension", Path("picture.gif"), Picture(PixelFormat::kRgb24), {}},
      {"missing folder", Path("no/such/dir/x.bmp"), Picture(PixelFormat::kRgb24), {}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(SaveImageFile(c.path, c.bitmap, &error, c.options)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(Contents(existing), "old contents") << c.name;
  }
  // Only old.png may remain; a temporary left by any refused save would make two.
  ExpectOnlyFiles(1);
}

TEST_F(ImageFileTest, CreateNewWritesAFreshNameAndReplaceOverwrites) {
  const Bitmap picture = Picture(PixelFormat::kRgb24);
  std::string error;
  ASSERT_TRUE(SaveImageFile(Path("n.bmp"), picture, &error, {.mode = WriteMode::kCreateNew})) << error;
  Bitmap other;
  other.Create(2, 2, PixelFormat::kRgb24);
  ASSERT_TRUE(SaveImageFile(Path("n.bmp"), other, &error)) << error;
  Bitmap back;
  ASSERT_TRUE(LoadImageFile(Path("n.bmp"), back, &error)) << error;
  EXPECT_EQ(back.width(), 2);
  // An explicit type wins over the name.
  ASSERT_TRUE(SaveImageFile(Path("typed.dat"), picture, &error, {.type = ImageFileType::kPng})) << error;
  EXPECT_EQ(Contents(Path("typed.dat")).rfind("\x89PNG", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(Path("n.bmp").c_str(), &st), 0);
  // The bits are the 0644 that AtomicFileWriter::Open passes for the temporary file, which the
  // rename keeps.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ImageFileTest, LoadRefusesWhatIsNotAPicture) {
  { std::ofstream(Path("text.bmp")) << "hello"; }
  const struct {
    const char* name;
    std::string path;
  } cases[] = {{"missing file", Path("missing.bmp")}, {"text", Path("text.bmp")}, {"folder", dir_.string()}};
  for (const auto& c : cases) {
    Bitmap out;
    std::string error;
    EXPECT_FALSE(LoadImageFile(c.path, out, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
}  // namespace platform::gdi
