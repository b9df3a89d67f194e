// The tag reader: the values, the writer's-form flag and the line numbers it reports, for
// lines in the writer's form and for every other way a file may write them.
#include "host/dxf/tag_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One tag the reader should hand out: its code and value, whether lastWasCanonical() is true right
// after it is read, and what line() answers then, which is the 1-based number of its group code
// line.
struct Expected {
  int code;
  std::string value;
  bool canonical;
  std::size_t line;
};

// A named input text, the tags expected from it in order, and the text error() should hold once
// next() has returned false.
struct ReaderCase {
  const char* name;
  std::string text;
  std::vector<Expected> tags;
  std::string error;  // after the last tag; empty when the text simply ends
};

TEST(TagReaderTest, ReadsEveryFormOfTagLines) {
  const std::string longValue(40, 'v');
  // Every expected tag that has a carriage return on either of its lines, or that is the last
  // value without a newline, is marked not canonical. Codes not right-aligned in three places,
  // such as "0", "8 " or "  062", are also marked not canonical, but they still read as plain
  // numbers.
  const std::vector<ReaderCase> cases = {
      {"writer's form", "  0\nLINE\n  8\nWALLS\n 62\n7\n100\nAcDbLine\n1001\nAPP\n",
       {{0, "LINE", true, 1}, {8, "WALLS", true, 3}, {62, "7", true, 5}, {100, "AcDbLine", true, 7},
        {1001, "APP", true, 9}},
       ""},
      {"empty and long values", "  1\n\n  1\n" + longValue + "\n",
       {{1, "", true, 1}, {1, longValue, true, 3}}, ""},
      {"left-aligned and padded codes", "0\nLINE\n8 \nA\n  062\nB\n 05\nC\n",
       {{0, "LINE", false, 1}, {8, "A", false, 3}, {62, "B", false, 5}, {5, "C", false, 7}}, ""},
      {"carriage returns", "  0\r\nLINE\r\n  8\nA\r\n  8\r\nB\n",
       {{0, "LINE", false, 1}, {8, "A", false, 3}, {8, "B", false, 5}}, ""},
      {"last value without its newline", "  8\nA\n  8\nB", {{8, "A", true, 1}, {8, "B", false, 3}}, ""},
      {"negative and four-digit codes", " -1\nX\n1071\n5\n", {{-1, "X", true, 1}, {1071, "5", true, 3}}, ""},
      {"code line that is not a number", "  8\nA\n  x\nB\n", {{8, "A", true, 1}}, "group code expected, found \"  x\""},
      {"code out of range", "1072\nA\n", {}, "group code expected, found \"1072\""},
      {"code without a value line", "  8\nA\n  9\n", {{8, "A", true, 1}}, "file ends after group code 9"},
  };
  // Each case gets a fresh reader and reads until next() fails. ASSERT_LT stops the whole test at
  // the first extra tag, and the count check after the loop catches a case that ends too early.
  for (const ReaderCase& c : cases) {
    cadhost::dxf::TagReader reader(c.text);
    cadhost::Tag t;
    std::size_t n = 0;
    while (reader.next(t)) {
      ASSERT_LT(n, c.tags.size()) << c.name;
      const Expected& e = c.tags[n];
      EXPECT_EQ(t.code, e.code) << c.name << " tag " << n;
      EXPECT_EQ(t.value(), e.value) << c.name << " tag " << n;
      EXPECT_EQ(reader.lastWasCanonical(), e.canonical) << c.name << " tag " << n;
      EXPECT_EQ(reader.line(), e.line) << c.name << " tag " << n;
      ++n;
    }
    EXPECT_EQ(n, c.tags.size()) << c.name;
    EXPECT_EQ(reader.error(), c.error) << c.name;
  }
}

// unread goes back to the place saved at the start of the second next(), so the tag read next is
// 8/A again with line() 3. After that the text is used up.
TEST(TagReaderTest, UnreadGivesTheSameTagAgain) {
  cadhost::dxf::TagReader reader("  0\nLINE\n  8\nA\n");
  cadhost::Tag t;
  ASSERT_TRUE(reader.next(t));
  ASSERT_TRUE(reader.next(t));
  reader.unread();
  ASSERT_TRUE(reader.next(t));
  EXPECT_EQ(t.code, 8);
  EXPECT_EQ(t.value(), "A");
  EXPECT_EQ(reader.line(), 3u);
  EXPECT_FALSE(reader.next(t));
  EXPECT_TRUE(reader.atEnd());
}

}  // namespace
