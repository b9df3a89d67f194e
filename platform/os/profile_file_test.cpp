/*
 * Exercises the profile reader against real files in a fresh temporary folder per test:
 * case-insensitive lookup, trimming and quotes, first-match rules, integer parsing with
 * wrap-around, buffer cutting, each text encoding, missing paths and malformed lines. Write always
 * replaces the same config.ini, so a test reads only what it last wrote.
 */
#include "platform/os/profile_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/codepage.h"

namespace platform {
namespace {

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/profile_file_test.XXXXXX";
    // mkdtemp fills in the X's in place and returns null on failure; the assertion then stops the
    // test before folder_ is set.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes the bytes as a profile file and returns its path.
  std::u16string Write(const std::string& bytes) {
    const std::string path = folder_ + "/config.ini";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned; binary mode keeps CRLF and other bytes exactly as
    // given.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return Utf8ToUtf16Lossy(path);
  }

  std::string folder_;
};

TEST_F(ProfileFileTest, ReadsValuesTheWayWindowsDoes) {
  const std::u16string path = Write(
      "; deployment settings\r\n"
      "[Server]\r\n"
      "  SaasUrl  =  http://a.example/x  \r\n"
      "Quoted=\"  kept blanks  \"\r\n"
      "Single='v'\r\n"
      "Unbalanced=\"v\r\n"
      "Empty=\r\n"
      "Dup=first\r\n"
      "dup=second\r\n"
      "Eq=a=b\r\n"
      "no equals sign here\r\n"
      "\t[ net ]\r\n"
      "Port=8080abc\r\n"
      "[SERVER]\r\n"
      "Later=from second section\r\n"
      "Dup=third\r\n");
  // Unbalanced keeps its lone quote, Dup takes the first match even though a later [SERVER] has
  // Dup=third, and a section that exists without the key still gives the default.
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
  } cases[] = {
      {u"SERVER", u"saasurl", u"http://a.example/x"},
      {u"server", u"Quoted", u"  kept blanks  "},
      {u"SERVER", u"Single", u"v"},
      {u"SERVER", u"Unbalanced", u"\"v"},
      {u"SERVER", u"Empty", u""},
      {u"SERVER", u"DUP", u"first"},
      {u"SERVER", u"Eq", u"a=b"},
      {u"NET", u"Port", u"8080abc"},
      {u"SERVER", u"Later", u"from second section"},
      {u"SERVER", u"Missing", u"default"},
      {u"NET", u"SaasUrl", u"default"},
      {u"NOSUCH", u"Port", u"default"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadProfileString(c.section, c.key, u"default", path), c.expected)
        << Utf16ToUtf8Lossy(c.section) << "/" << Utf16ToUtf8Lossy(c.key);
  }
}

TEST_F(ProfileFileTest, IntegersTakeTheLeadingNumber) {
  const std::u16string path = Write(
      "[CONFIG]\nColor=16711680\nLead=42abc\nText=abc\nEmpty=\nNeg=-5\nPlus=+7\nQuoted=\"12\"\n"
      "Huge=4294967297\nBlankFirst= 9\n");
  // Neg wraps to 2^32 - 5, Huge (2^32 + 1) wraps to 1, Quoted is unquoted and BlankFirst trimmed
  // before parsing, and Empty gives the default 77 like a missing key.
  struct Case {
    const char16_t* key;
    uint32_t expected;
  } cases[] = {
      {u"Color", 16711680u}, {u"Lead", 42u},        {u"Text", 0u},   {u"Empty", 77u},
      {u"Neg", 0xFFFFFFFBu}, {u"Plus", 7u},         {u"Quoted", 12u}, {u"Huge", 1u},
      {u"BlankFirst", 9u},   {u"Missing", 77u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileInt(u"CONFIG", c.key, 77, path), c.expected) << Utf16ToUtf8Lossy(c.key);
  }
}

TEST_F(ProfileFileTest, CutsValuesAtTheBufferSize) {
  const std::string longValue(2000, 'x');
  const std::u16string path = Write("[S]\nK=" + longValue + "\n");
  char16_t buffer[512];
  EXPECT_EQ(GetPrivateProfileString(u"S", u"K", u"", buffer, 512, path), 511u);
  EXPECT_EQ(std::u16string(buffer), std::u16string(511, u'x'));
  // With size 1 only the NUL fits, so nothing is copied although the key exists.
  EXPECT_EQ(GetPrivateProfileString(u"S", u"K", u"", buffer, 1, path), 0u);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(GetPrivateProfileString(u"S", u"K", u"", buffer, 0, path), 0u);
  // The default "dflt  " first loses its trailing blanks, then size 3 leaves room for two
  // characters plus the NUL.
  EXPECT_EQ(GetPrivateProfileString(u"S", u"Missing", u"dflt  ", buffer, 3, path), 2u);
  EXPECT_EQ(std::u16string(buffer), u"df");
  EXPECT_EQ(ReadProfileString(u"S", u"Missing", u"dflt \t", path), u"dflt") << "default loses trailing blanks";
}

TEST_F(ProfileFileTest, DecodesEveryTextFormWindowsEditorsSave) {
  // "印章" in each of the forms a profile may be saved in.
  struct Case {
    const char* name;
    // The UTF-16 bytes are given with an explicit length of 26 because they contain NULs that
    // would end a C string early.
    std::string bytes;
  } cases[] = {
      {"utf-8", "[S]\nName=\xe5\x8d\xb0\xe7\xab\xa0\n"},
      {"utf-8 with BOM", "\xef\xbb\xbf[S]\r\nName=\xe5\x8d\xb0\xe7\xab\xa0\r\n"},
      {"gbk", "[S]\r\nName=\xd3\xa1\xd5\xc2\r\n"},
      {"utf-16le with BOM", std::string("\xff\xfe[\0S\0]\0\n\0N\0a\0m\0e\0=\0\x70\x53\xe0\x7a\n\0", 26)},
  };
  for (const auto& c : cases) {
    const std::u16string path = Write(c.bytes);
    EXPECT_EQ(ReadProfileString(u"S", u"Name", u"", path), u"\u5370\u7ae0") << c.name;
  }
}

TEST_F(ProfileFileTest, MissingOrUnreadableFilesGiveDefaults) {
  // A path that does not exist and a path naming a folder both fail the regular-file check and
  // give the default.
  const std::u16string missing = Utf8ToUtf16Lossy(folder_ + "/absent.ini");
  EXPECT_EQ(ReadProfileString(u"S", u"K", u"d", missing), u"d");
  EXPECT_EQ(GetPrivateProfileInt(u"S", u"K", 1, missing), 1u);
  // A folder where a file is expected.
  EXPECT_EQ(ReadProfileString(u"S", u"K", u"d", Utf8ToUtf16Lossy(folder_)), u"d");
}

TEST_F(ProfileFileTest, MalformedLinesAreSkipped) {
  const std::u16string path = Write(
      "garbage before any section\n"
      "=value without key\n"
      "[Unclosed\n"
      "K=in unclosed\n"
      "[]\n"
      "K=in empty name\n"
      "[S]\n"
      "\x01\x02\xff binary junk\n"
      "K = good \n");
  // The line of control and invalid bytes has no '=' and is skipped; "=value without key" lies
  // before any section.
  EXPECT_EQ(ReadProfileString(u"S", u"K", u"", path), u"good");
  EXPECT_EQ(ReadProfileString(u"Unclosed", u"K", u"", path), u"in unclosed");
  // "[Unclosed" still names section Unclosed, and "[]" names the empty section, which an empty
  // section argument matches.
  EXPECT_EQ(ReadProfileString(u"", u"K", u"none", path), u"in empty name");
}

}  // namespace
}  // namespace platform
