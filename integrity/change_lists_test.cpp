/*
 * Table-driven checks of the splitter, the number reader and both list parsers, plus the names
 * that default-constructed list items carry.
 */
#include "integrity/change_lists.h"

#include <gtest/gtest.h>

namespace integrity {
namespace {

TEST(SplitText, PiecesIncludeEmptyOnes) {
  struct Case {
    std::u16string text, separator;
    std::vector<std::u16string> pieces;
  };
  // Empty pieces are kept: "a:" and ":a" each yield one, and a two-unit separator is matched
  // whole.
  const Case cases[] = {
      {u"a::b", u":", {u"a", u"", u"b"}},
      {u"", u":", {u""}},
      {u"a", u":", {u"a"}},
      {u"a:", u":", {u"a", u""}},
      {u":a", u":", {u"", u"a"}},
      {u"a<>b<>c", u"<>", {u"a", u"b", u"c"}},
      {u"a:b", u"", {u"a:b"}},
  };
  for (const Case& c : cases) {
    // Narrowing each unit to a char keeps the message readable only for ASCII texts.
    EXPECT_EQ(SplitText(c.text, c.separator), c.pieces)
        << "text \"" << std::string(c.text.begin(), c.text.end()) << "\"";
  }
}

TEST(ReadListNumber, LeadingSpaceSignAndJunk) {
  struct Case {
    std::u16string field;
    std::uint32_t value;
  };
  // "- 5" reads 0 because space is skipped only before the sign. "4294967296" wraps to 0 and
  // "2147483648" keeps its top bit, because the value is cut to 32 bits without any sign handling.
  const Case cases[] = {
      {u"42", 42},
      {u"  \t42", 42},
      {u"+7", 7},
      {u"-1", 0xFFFFFFFFu},
      {u"12abc", 12},
      {u"abc", 0},
      {u"", 0},
      {u"- 5", 0},
      {u"4294967295", 0xFFFFFFFFu},
      {u"4294967296", 0},
      {u"2147483648", 0x80000000u},
      {u"99999999999999999999999", 0xFFFFFFFFu},  // saturates at 2^64-1 before the cut
      {u"\x0661", 0},                              // an Arabic-Indic digit is not a digit here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadListNumber(c.field), c.value) << "field \"" << std::string(c.field.begin(), c.field.end()) << "\"";
  }
}

TEST(ParseModifiedList, EntriesGiveHandleHalvesAndNames) {
  std::vector<CModifylist> items = ParseModifiedList(u"5,0,a:6,1,b");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].GetHandle(), 5u);
  EXPECT_EQ(items[0].GetName(), u"a");
  // The second field, 1, becomes the upper half: 6 + 2^32.
  EXPECT_EQ(items[1].GetHandle(), 6u + (std::uint64_t{1} << 32));
  EXPECT_EQ(items[1].GetName(), u"b");
}

TEST(ParseModifiedList, ShortEntriesAreSkippedAndBadNumbersReadAsZero) {
  struct Case {
    std::u16string text;
    std::vector<std::pair<std::uint64_t, std::u16string>> items;
  };
  // Entries with fewer than three fields are skipped, including the empty ones around "::".
  // "x,y,z" keeps its name with handle 0, and two all-ones halves give 2^64-1.
  const Case cases[] = {
      {u"", {}},
      {u"5,0", {}},
      {u"5,0:6,0,x", {{6, u"x"}}},
      {u"x,y,z", {{0, u"z"}}},
      {u"7,0,", {{7, u""}}},
      {u"8,0,n,extra", {{8, u"n"}}},
      {u"::9,0,k::", {{9, u"k"}}},
      {u"4294967295,4294967295,m", {{0xFFFFFFFFFFFFFFFFull, u"m"}}},
  };
  for (const Case& c : cases) {
    std::vector<CModifylist> items = ParseModifiedList(c.text);
    std::vector<std::pair<std::uint64_t, std::u16string>> got;
    for (const CModifylist& item : items) got.emplace_back(item.GetHandle(), item.GetName());
    EXPECT_EQ(got, c.items) << "text \"" << std::string(c.text.begin(), c.text.end()) << "\"";
  }
}

TEST(ParseErasedMap, PairsOfAtLeastTwoFields) {
  using Map = std::map<std::uint32_t, std::uint32_t>;
  struct Case {
    std::u16string text;
    Map map;
  };
  // " 3, 4" reads both numbers past their leading space, "x" as a key reads 0, and "10,20:10,25"
  // keeps the later value.
  const Case cases[] = {
      {u"10,20:11,21", {{10, 20}, {11, 21}}},
      {u"10", {}},
      {u"", {}},
      {u"10,20,30", {{10, 20}}},
      {u"10,20:10,25", {{10, 25}}},
      {u" 3, 4:x,5", {{3, 4}, {0, 5}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseErasedMap(c.text), c.map) << "text \"" << std::string(c.text.begin(), c.text.end()) << "\"";
  }
}

// A default CModifylist has handle 0, and each list item type carries its kind as its name.
TEST(ListItems, ConstructorsNameTheKind) {
  EXPECT_EQ(COriginList().GetName(), u"Original");
  EXPECT_EQ(CAddlist().GetName(), u"Add");
  EXPECT_EQ(CDellist().GetName(), u"Del");
  EXPECT_EQ(CModifylist().GetName(), u"Modify");
  EXPECT_EQ(CModifylist().GetHandle(), 0u);
}

}  // namespace
}  // namespace integrity
