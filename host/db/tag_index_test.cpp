// The tag index and the quick decimal reader must give exactly the answers of a plain scan
// and of std::from_chars: seal digests are computed from these answers.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "host/db/tag.h"
#include "host/db/tag_index.h"

namespace cadhost {
namespace {

// Raw bits of a double, so the checks tell 0 from -0, catch a last-bit difference, and see equal
// NaNs as equal.
std::uint64_t bitsOf(double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// What parseDouble answered before it had its own reader for plain decimals.
std::optional<double> referenceParse(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  // std::from_chars takes no leading '+', so one is dropped here first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // A text counts only when it is read whole and in range: "1.2.3" stops after "1.2", "1e400" is
  // out of range, and an empty or all-blank text fails.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

TEST(ParseDoubleTest, SameBitsAsFromChars) {
  const char* cases[] = {
      "0", "-0", "-0.000", "+2", " 1.5 ", "\t7.25\r", "123.750000", "-123.456000", "0.1", "0.3",
      "2.675", "1.005", "9007199254740992", "9007199254740993", "-9007199254740993",
      "900719925474099.3", "0.9007199254740993", "1234567890123456789", "12345678901234567890",
      "0.0000000000000000000001", "0.00000000000000000000001", "1.0000000000000000000001",
      "00000000000000000000001.5", "3.14159265358979323846264", "4503599627370497.5",
      "1e3", "1E-3", ".5", "5.", "-.5", "-", ".", "", " ", "+", "+-1", "--1", "1e", "0x10",
      "abc", "1.2.3", "1,5", "nan", "-nan", "inf", "-inf", "1.7976931348623157e308", "4.9e-324",
      "1e400", "99999999999999999999999999",
  };
  for (const char* text : cases) {
    // Both readers must accept and reject the same texts; bits are compared only where the
    // reference gives a value.
    auto expected = referenceParse(text);
    auto got = parseDouble(text);
    ASSERT_EQ(got.has_value(), expected.has_value()) << "text \"" << text << "\"";
    if (expected) {
      EXPECT_EQ(bitsOf(*got), bitsOf(*expected)) << "text \"" << text << "\"";
    }
  }
}

TEST(ParseDoubleTest, SameBitsForManyGeneratedDecimals) {
  // Decimals as drawings write them (fixed digits after the point), across the range where
  // the quick reader works and just past it.
  std::uint64_t state = 12345;
  auto next = [&state] {
    // A linear congruential step from a fixed seed, so every run checks the same 200000 texts; the
    // shift keeps the upper 53 bits.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 11;
  };
  for (int i = 0; i < 200000; ++i) {
    // A first digit, which may be 0, plus up to 11 more gives 1 to 12 integer digits. Then 0 to 23
    // fraction digits follow, with no point when there are none, so plain integers are checked
    // too.
    const int intDigits = static_cast<int>(next() % 12), fracDigits = static_cast<int>(next() % 24);
    std::string text = next() % 2 ? "-" : "";
    text += std::to_string(next() % 10);
    for (int k = 0; k < intDigits; ++k) text += static_cast<char>('0' + next() % 10);
    if (fracDigits > 0) text += '.';
    for (int k = 0; k < fracDigits; ++k) text += static_cast<char>('0' + next() % 10);
    auto got = parseDouble(text);
    auto expected = referenceParse(text);
    // Every generated text is a valid decimal, so both readers must give a value.
    ASSERT_TRUE(got && expected) << text;
    ASSERT_EQ(bitsOf(*got), bitsOf(*expected)) << "text \"" << text << "\"";
  }
}

// Builds a tag list from "code value" pairs.
struct Tags {
  // The list is filled from the pairs after they are moved into texts, not from the moved-from
  // argument.
  explicit Tags(std::vector<std::pair<int, std::string>> pairs) : texts(std::move(pairs)) {
    for (const auto& [code, text] : texts) list.emplace_back(code, text);
  }
  std::vector<std::pair<int, std::string>> texts;
  TagList list;
};

TEST(TagIndexTest, AnswersLikeAScan) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> tags;
  };
  // Each case covers one rule. The first marker of a name wins ("marker twice"), a marker after
  // extended data starts no subclass, and application groups are skipped. Past eight markers the
  // index gives nothing, and the view must scan.
  std::vector<Case> cases = {
      {"no markers (R12)", {{5, "1A"}, {8, "0"}, {10, "1"}, {20, "2"}, {40, "3"}}},
      {"two subclasses", {{5, "1A"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbCircle"}, {10, "1"}, {40, "3"}}},
      {"marker twice", {{100, "AcDbEntity"}, {100, "AcDbText"}, {10, "1"}, {40, "2"}, {100, "AcDbText"}, {40, "9"}}},
      {"extended data",
       {{100, "AcDbEntity"}, {100, "AcDbCircle"}, {40, "3"}, {1001, "APP"}, {100, "AcDbLine"}, {40, "7"}}},
      {"application group",
       {{100, "AcDbEntity"}, {100, "AcDbCircle"}, {102, "{APP"}, {40, "9"}, {102, "}"}, {40, "3"}}},
      {"only extended data", {{1001, "APP"}, {1040, "1"}}},
      {"application group, no markers", {{102, "{APP"}, {8, "X"}, {102, "}"}, {8, "0"}, {40, "3"}}},
      {"application group before the markers",
       {{102, "{ACAD_REACTORS"}, {330, "1F"}, {40, "7"}, {102, "}"}, {100, "AcDbEntity"}, {8, "L"}, {100, "AcDbCircle"}}},
      {"empty", {}},
      {"more markers than the index keeps",
       {{100, "M1"}, {40, "1"}, {100, "M2"}, {40, "2"}, {100, "M3"}, {100, "M4"}, {100, "M5"}, {100, "M6"},
        {100, "M7"}, {100, "M8"}, {100, "M9"}, {40, "9"}, {100, "M10"}, {40, "10"}, {1001, "X"}, {40, "11"}}},
  };
  // The empty name asks for the whole data part; "Missing" is in no case, so it gets the whole
  // data part too.
  const char* markers[] = {"", "AcDbEntity", "AcDbCircle", "AcDbText", "AcDbLine", "Missing",
                           "M1", "M2", "M8", "M9", "M10"};
  for (const Case& c : cases) {
    Tags t(c.tags);
    TagIndex index;
    index.build(t.list, 0);
    // plain has no index and scans; indexed answers from the index, and every answer must match.
    TagView plain(t.list), indexed(t.list, &index);
    EXPECT_EQ(indexed.xdataBegin(), plain.xdataBegin()) << c.name;
    // The same tags as the writer writes them, for the reader that works on text.
    std::string text;
    for (const auto& [code, value] : c.tags) {
      std::string number = std::to_string(code);
      // Codes are right-aligned in three places as the writer writes them: 8 becomes "  8\n", 100
      // stays "100\n", and 1001 takes four places.
      text += std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "\n" + value + "\n";
    }
    for (const char* marker : markers) {
      EXPECT_EQ(indexed.subclassRange(marker), plain.subclassRange(marker)) << c.name << ", " << marker;
      for (int code : {8, 10, 40, 100, 330}) {
        EXPECT_EQ(indexed.find(marker, code), plain.find(marker, code)) << c.name << ", " << marker << ", " << code;
        EXPECT_EQ(findTagInText(text, marker, code), plain.text(marker, code)) << c.name << ", " << marker << ", " << code;
      }
    }
  }
}

TEST(TagIndexTest, TellsWhenItNoLongerDescribesTheTags) {
  Tags t({{100, "AcDbEntity"}, {8, "0"}, {100, "AcDbCircle"}, {40, "3"}});
  TagIndex index;
  index.build(t.list, 4);
  EXPECT_TRUE(index.describes(t.list, 4));
  EXPECT_FALSE(index.describes(t.list, 5)) << "another change count";
  // Whether or not the vector moves its buffer, the length no longer matches, so neither describes
  // nor covers holds.
  t.list.emplace_back(40, "9");
  EXPECT_FALSE(index.describes(t.list, 4)) << "a tag added";
  EXPECT_FALSE(index.covers(t.list)) << "a tag added";
  // A view handed an index of another list scans instead of trusting it.
  TagList shorter(t.list.begin(), t.list.begin() + 2);
  // shorter is another buffer of two tags, so the view does not use the index; xdataBegin is then
  // the list's length, since it has no 1001 tag.
  TagView view(shorter, &index);
  EXPECT_EQ(view.subclassRange("AcDbCircle"), TagView(shorter).subclassRange("AcDbCircle"));
  EXPECT_EQ(view.xdataBegin(), 2u);
}

}  // namespace
}  // namespace cadhost
