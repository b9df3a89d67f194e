// An XRecord read as loaded (its chain walked straight from the record's text) gives the
// same chain as after its tags were split, whether made whole or visited item by item; and
// the line walker behind it makes the same tags as splitTagLines, for the writer's form and
// for text that is not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/db/tag.h"
#include "host/db/tag_lines.h"
#include "host/db/xrecord.h"

namespace {

// Builds the long runs the walker cases need; for example, Repeat("  1\n\n", 3) gives three empty
// code-1 tags in the writer's form.
std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One record text as loaded, starting at its handle tag, with the number of chain items its
// XRecord part must give.
struct RecordCase {
  const char* name;
  std::string text;
  std::size_t items;  // chain length expected
};

// The counts fix the chain's bounds. "extended data ends the chain" expects 2 (the 1 and 70 items,
// not 1001 or 1000). "no subclass markers at all" expects 4, so every tag, the handle and 280
// included, is an item. "no flag after the marker" expects 2, so a 280 that does not follow the
// marker directly is an item.
std::vector<RecordCase> RecordCases() {
  return {
      {"seal-like chain of texts and empty items",
       "  5\n2A\n330\n29\n100\nAcDbXrecord\n280\n     1\n  1\nWALLS\n  1\n\n  1\n\n  1\n\\U+0000x\n", 4},
      {"application group before the marker",
       "  5\n2A\n102\n{ACAD_REACTORS\n330\n29\n102\n}\n330\n29\n100\nAcDbXrecord\n280\n1\n  1\nA\n", 1},
      {"extended data ends the chain", "  5\n2A\n100\nAcDbXrecord\n280\n1\n  1\nA\n 70\n7\n1001\nAPP\n1000\nx\n", 2},
      {"a second marker ends the chain", "  5\n2A\n100\nAcDbXrecord\n280\n1\n  1\nA\n100\nOther\n  1\nB\n", 1},
      {"no flag after the marker", "  5\n2A\n100\nAcDbXrecord\n  1\nA\n280\n3\n", 2},
      {"points, reals, integers, handles, binary",
       "  5\n2A\n100\nAcDbXrecord\n280\n1\n 10\n1.5\n 20\n-2\n 30\n3e2\n 11\n4\n 21\n5\n 40\n0.25\n 90\n-7\n"
       "290\n1\n330\n1F\n310\n0A0B\n 12\n9\n  1\nafter a point without y\n",
       9},
      {"numbers that do not parse", "  5\n2A\n100\nAcDbXrecord\n280\n1\n 40\nabc\n 70\nx\n 10\n?\n 20\n1\n", 3},
      {"no subclass markers at all", "  5\n2A\n280\n1\n  1\nA\n  1\nB\n", 4},
      {"another marker and no AcDbXrecord", "  5\n2A\n100\nAcDbOther\n  1\nA\n", 0},
      {"marker only after extended data", "  5\n2A\n1001\nAPP\n100\nAcDbXrecord\n  1\nA\n", 1},
      {"last value without its newline", "  5\n2A\n100\nAcDbXrecord\n280\n1\n  1\nend", 1},
      {"code line without a value line", "  5\n2A\n100\nAcDbXrecord\n280\n1\n  1\nA\n  1", 1},
      {"runs of empty texts of different codes and forms",
       "  5\n2A\n100\nAcDbXrecord\n280\n1\n  1\n\n  1\n\n  1\n\n  2\n\n  2\n\n1\n\n1\n\n  1\n\n  1\nA\n  1\n\n", 10},
      {"run cut by the end of the text", "  5\n2A\n100\nAcDbXrecord\n280\n1\n  1\n\n  1\n\n  1\n", 3},
      {"run ended by extended data", "  5\n2A\n100\nAcDbXrecord\n280\n1\n  1\n\n  1\n\n1001\nAPP\n  1\n\n", 2},
      {"equal texts that are not empty", "  5\n2A\n100\nAcDbXrecord\n280\n1\n  1\nA\n  1\nA\n  1\nA\n", 3},
  };
}

TEST(XrecordChainTest, ChainReadFromLoadedTextEqualsChainFromSplitTags) {
  for (const RecordCase& c : RecordCases()) {
    AcDbXrecord fromText;
    // The record keeps the unsplit text, so the rbChain below walks it line by line.
    fromText.setFileText(c.text);
    AcResBufChain a;
    ASSERT_EQ(fromText.rbChain(a), Acad::eOk) << c.name;
    // Reading the chain must leave the record unsplit; a non-empty unsplitFileText shows no tag
    // list was made.
    EXPECT_FALSE(fromText.unsplitFileText().empty()) << c.name << ": reading the chain split the record";

    AcDbXrecord fromTags;
    fromTags.setFileText(c.text);
    (void)fromTags.tags();  // makes the tag list
    // Once tags() has run the unsplit text is gone, so chain b comes from the tag list alone.
    ASSERT_TRUE(fromTags.unsplitFileText().empty()) << c.name;
    AcResBufChain b;
    ASSERT_EQ(fromTags.rbChain(b), Acad::eOk) << c.name;

    EXPECT_EQ(a.size(), c.items) << c.name;
    // The defaulted operator== compares all five members, so both paths must leave the members a
    // code does not use at their defaults.
    EXPECT_EQ(a, b) << c.name;

    // Visiting gives the same items, one at a time, from the text and from the tags.
    for (const AcDbXrecord* x : {&fromText, &fromTags}) {
      AcResBufChain visited;
      ASSERT_EQ(x->visitRbChain([&](const AcResBuf& item, std::size_t count) {
        EXPECT_GE(count, 1u) << c.name;
        // A count above 1 is allowed only for runs of empty texts of a text code; "equal texts
        // that are not empty" must arrive as three calls of 1.
        EXPECT_TRUE(count == 1 || (item.text.empty() && AcDbXrecord::isTextCode(item.restype))) << c.name;
        // Inserting each item count times undoes the run folding; for example, three empty code-1
        // items sent as one call with 3 become three entries again.
        visited.insert(visited.end(), count, item);
      }),
                Acad::eOk)
          << c.name;
      EXPECT_EQ(visited, a) << c.name << (x == &fromText ? " (text)" : " (tags)");
    }
  }
}

TEST(XrecordChainTest, ChainItemsCarryTheirValues) {
  // Declared before x so that it is destroyed after x, which still refers to its text.
  const std::vector<RecordCase> cases = RecordCases();  // the record keeps a view of its text
  AcDbXrecord x;
  // Case 5 holds points, reals, integers, handles and binary data.
  x.setFileText(cases[5].text);
  AcResBufChain chain;
  ASSERT_EQ(x.rbChain(chain), Acad::eOk);
  ASSERT_EQ(chain.size(), 9u);
  EXPECT_EQ(chain[0].restype, 10);
  // The 30 value "3e2" reads as 300, so exponent forms parse.
  EXPECT_EQ(chain[0].point, AcGePoint3d(1.5, -2, 300));
  // A point with no 31 tag keeps z at 0.
  EXPECT_EQ(chain[1].point, AcGePoint3d(4, 5, 0));
  EXPECT_EQ(chain[2].real, 0.25);
  // The 90 value lands in integer, and so does the 290 boolean that follows it, as 1.
  EXPECT_EQ(chain[3].integer, -7);
  EXPECT_EQ(chain[4].integer, 1);
  // Handles and binary chunks stay as their hex text and are not converted.
  EXPECT_EQ(chain[5].text, u"1F");
  EXPECT_EQ(chain[6].text, u"0A0B");
  // A 12 with no 22 still gives a point, (9, 0, 0), and the next code-1 tag is read as an item of
  // its own.
  EXPECT_EQ(chain[7].point, AcGePoint3d(9, 0, 0));
  EXPECT_EQ(chain[8].text, u"after a point without y");
}

TEST(XrecordChainTest, WalkerMakesTheTagsSplitTagLinesMakes) {
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"empty", ""},
      {"writer's form", "  0\nLINE\n  5\n2A\n100\nAcDbEntity\n1001\nAPP\n"},
      {"empty values", "  1\n\n  1\n\n"},
      {"long value", "  1\n" + std::string(100, 'x') + "\n  2\nshort\n"},
      {"left-aligned and odd codes", "1\nA\n-5\nB\n  +7\nC\n 12x\nD\n\nE\n"},
      {"code that does not parse", "abc\nvalue\n"},
      {"carriage returns stay in values", "  1\r\nA\r\n"},
      {"last line without newline", "  1\nA"},
      {"dangling code line", "  1\nA\n  2"},
      {"huge code", "99999999999\nx\n"},
      {"run of empty texts", "  1\n\n  1\n\n  1\n\n  2\n\n"},
      {"long run, then a tag that differs in one byte", Repeat("  1\n\n", 1001) + "  2\n\n  1\n\n"},
      {"long run of a tag in another form", Repeat(" 1\n\n", 997) + " 1\nx\n"},
      {"run cut by the end", "  1\n\n  1\n\n  1"},
      {"run whose last copy has no newline", "  1\nA\n  1\nA\n  1\nA"},
      {"copies in another form", "1\n\n1\n\n1\n\n"},
  };
  for (const auto& [name, text] : texts) {
    // splitTagLines is the reference; the walker must give the same tags one by one.
    cadhost::TagList expected = cadhost::splitTagLines(text);
    cadhost::TagLineWalker walk(text);
    cadhost::Tag t;
    std::size_t n = 0;
    while (walk.next(t)) {
      // ASSERT ends this text's check as soon as the walker gives more tags than the reference.
      ASSERT_LT(n, expected.size()) << name;
      EXPECT_EQ(t.code, expected[n].code) << name << " tag " << n;
      EXPECT_EQ(t.value(), expected[n].value()) << name << " tag " << n;
      ++n;
    }
    EXPECT_EQ(n, expected.size()) << name;
    // The walker must reach the end of the text even when the last line has no newline or a code
    // line dangles.
    EXPECT_EQ(walk.offset(), text.size()) << name;

    // Passing over copies of each tag read gives the same tags, each copy counted once.
    cadhost::TagLineWalker skipping(text);
    n = 0;
    while (skipping.next(t)) {
      // Whatever skipCopies reports, t plus that many copies must match the next reference tags.
      // With 1001 "  1" empties followed by "  2", the counts must add up to exactly 1001 before
      // the code-2 tag.
      const std::size_t copies = skipping.skipCopies();
      for (std::size_t k = 0; k <= copies; ++k, ++n) {
        ASSERT_LT(n, expected.size()) << name;
        EXPECT_EQ(t.code, expected[n].code) << name << " tag " << n;
        EXPECT_EQ(t.value(), expected[n].value()) << name << " tag " << n;
      }
    }
    EXPECT_EQ(n, expected.size()) << name << " (skipping copies)";
    // Skipping copies must also leave the walker at the end of the text.
    EXPECT_EQ(skipping.offset(), text.size()) << name << " (skipping copies)";
  }
}

}  // namespace
