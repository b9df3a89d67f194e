/*
 * Tests CompletionsOf against a fixed list of command words, and the stream reader on text with
 * mixed line breaks.
 */
#include "platform/os/line_editor.h"

#include <gtest/gtest.h>

#include <sstream>

namespace platform {
namespace {

TEST(CompletionsOfTest, CandidatesAndTheStartTheyShare) {
  // The list mixes a long shared start (GLOBAL_SIGN), two words starting with Q, and SAVE, which
  // is shorter than the SAVEAS case.
  const std::vector<std::string> words = {"GLOBAL_SIGNATURE", "GLOBAL_SIGNCHECK", "GLOBAL_ABOUTOUR", "QSAVE", "QUIT", "SAVE"};
  struct Case {
    const char* prefix;
    std::vector<std::string> found;
    const char* common;
  } cases[] = {
      {"GLOBAL_SIGNC", {"GLOBAL_SIGNCHECK"}, "GLOBAL_SIGNCHECK"},
      {"global_sign", {"GLOBAL_SIGNATURE", "GLOBAL_SIGNCHECK"}, "global_sign"},
      {"GLOBAL_S", {"GLOBAL_SIGNATURE", "GLOBAL_SIGNCHECK"}, "GLOBAL_SIGN"},
      {"q", {"QSAVE", "QUIT"}, "q"},
      {"", {"GLOBAL_SIGNATURE", "GLOBAL_SIGNCHECK", "GLOBAL_ABOUTOUR", "QSAVE", "QUIT", "SAVE"}, ""},
      {"X", {}, ""},
      {"SAVEAS", {}, ""},
  };
  for (const Case& c : cases) {
    // common starts out holding "stale", to show that it is overwritten every time, even when
    // nothing matches.
    std::string common = "stale";
    EXPECT_EQ(CompletionsOf(c.prefix, words, &common), c.found) << c.prefix;
    EXPECT_EQ(common, c.common) << c.prefix;
  }
}

TEST(StreamLineReaderTest, WritesThePromptAndReadsLinesWithoutTheirBreaks) {
  // A CRLF break, an LF break, and a last line with no break at all.
  std::istringstream in("first\r\nsecond\nlast");
  std::ostringstream out;
  auto reader = MakeStreamLineReader(in, out);
  EXPECT_FALSE(reader->ShowsInput());
  EXPECT_EQ(reader->ReadLine("A: ", nullptr), "first");
  EXPECT_EQ(reader->ReadLine("", nullptr), "second");
  EXPECT_EQ(reader->ReadLine("B: ", nullptr), "last");
  EXPECT_EQ(reader->ReadLine("C: ", nullptr), std::nullopt);
  // The empty prompt writes nothing; the last prompt is still written even though the input had
  // already ended.
  EXPECT_EQ(out.str(), "A: B: C: ");
}

}  // namespace
}  // namespace platform
