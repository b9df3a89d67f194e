// The one-pass look-ups of the typed classes (TagView::findFirst, findFirst2, realAt and
// pointAt) must answer exactly what one find, real or point per value answers: the content
// text of a seal is written from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/entity.h"
#include "host/db/tag.h"
#include "host/db/tag_index.h"

namespace cadhost {
namespace {

// One tag layout to run the look-ups over, with a label printed when a check fails.
struct Shape {
  const char* what;
  std::string text;  // tag lines: code, value, ...
};

// Each layout aims at one edge of the reading rules: missing or repeated markers, repeated codes,
// closed and open application groups, ends at 1001 and 101, a point whose y is not next to its x,
// non-numbers, markers that share a prefix, and the empty list.
std::vector<Shape> Shapes() {
  return {
      {"plain", "100\nAcDbEntity\n8\n0\n62\n3\n100\nAcDbCircle\n10\n1\n20\n2\n30\n3\n40\n2.5\n"},
      {"no markers (old drawings)", "8\n0\n62\n3\n10\n1\n20\n2\n30\n3\n40\n2.5\n"},
      {"codes before the first marker", "62\n9\n10\n9\n100\nAcDbEntity\n8\n0\n100\nAcDbCircle\n40\n1\n"},
      {"codes before the first marker, no colour after it", "62\n9\n40\n7\n100\nAcDbEntity\n8\n0\n100\nAcDbCircle\n"},
      {"marker twice: only the first counts",
       "100\nAcDbEntity\n62\n1\n100\nAcDbCircle\n10\n1\n100\nAcDbEntity\n62\n2\n100\nAcDbCircle\n40\n8\n"},
      {"repeated codes: the last counts", "100\nAcDbEntity\n62\n4\n62\n5\n100\nAcDbCircle\n40\n1\n40\n2\n10\n3\n10\n4\n"},
      {"application groups are skipped",
       "100\nAcDbEntity\n102\n{APP\n62\n6\n102\n}\n62\n7\n100\nAcDbCircle\n102\n{APP\n40\n9\n10\n9\n102\n}\n40\n3\n"},
      {"a group left open runs to the next marker", "100\nAcDbEntity\n102\n{APP\n62\n6\n100\nAcDbCircle\n40\n3\n"},
      {"extended data ends the data", "100\nAcDbEntity\n100\nAcDbCircle\n1001\nAPP\n40\n5\n10\n5\n62\n5\n"},
      {"extended data without markers", "10\n1\n1001\nAPP\n40\n5\n62\n5\n"},
      {"missing subclass", "100\nAcDbEntity\n62\n2\n100\nAcDbLine\n10\n1\n40\n2\n"},
      {"own marker missing, entity marker present", "100\nAcDbEntity\n62\n2\n10\n1\n20\n2\n40\n2\n62\n3\n"},
      {"embedded object ends the data", "100\nAcDbEntity\n100\nAcDbCircle\n10\n1\n40\n2\n101\nEmbedded Object\n10\n9\n40\n9\n"},
      {"point whose y is not next", "100\nAcDbEntity\n100\nAcDbCircle\n10\n1\n40\n2\n20\n3\n30\n4\n"},
      {"point at the end", "100\nAcDbEntity\n100\nAcDbCircle\n40\n1\n10\n7\n"},
      {"no number", "100\nAcDbEntity\n62\nx\n100\nAcDbCircle\n40\nabc\n10\n\n20\n2\n"},
      {"high code before the first marker", "210\n5\n100\nAcDbEntity\n62\n1\n100\nAcDbCircle\n210\n0\n40\n1\n"},
      {"markers that share their first letters",
       "100\nAcDbEntityX\n62\n1\n100\nAcDbEntity\n62\n2\n100\nAcDbCircleX\n40\n1\n100\nAcDbCircle\n40\n2\n"},
      {"a group left open before a missing subclass ends at the next marker",
       "100\nAcDbEntity\n102\n{APP\n62\n6\n40\n6\n100\nAcDbOther\n40\n3\n"},
      {"empty", ""},
  };
}

TEST(TagFindTest, OnePassLookUpsAnswerLikeSingleOnes) {
  // 210 lies above 63 while the other codes fall in the bit mask, so the one-pass walks are
  // checked on both paths.
  const int circleCodes[] = {10, 40, 39, 210};
  const int entityCodes[] = {62, 8};
  for (const Shape& shape : Shapes()) {
    // The tags slice shape.text, which outlives them within this iteration.
    const TagList tags = splitTagLines(shape.text);
    TagIndex index;
    // The index describes the same tags, so the second view must give exactly the answers of the
    // first.
    index.build(tags, 0);
    for (const TagView& view : {TagView(tags), TagView(tags, &index)}) {
      // The arrays are left uninitialised because the look-ups must set every element, to npos
      // when nothing is found.
      std::size_t circleAt[4], entityAt[2], alone[4], inlineCircleAt[4], inlineEntityAt[2];
      view.findFirst2("AcDbEntity", entityCodes, entityAt, "AcDbCircle", circleCodes, circleAt);
      view.findFirst2Inline<TagCodes<62, 8>, TagCodes<10, 40, 39, 210>>("AcDbEntity", inlineEntityAt, "AcDbCircle",
                                                                         inlineCircleAt);
      view.findFirst("AcDbCircle", circleCodes, alone);
      for (std::size_t k = 0; k < 4; ++k) {
        // The reference answer comes from one find per code, with npos for none, the same marker
        // the one-pass look-ups use.
        const std::size_t expected = view.find("AcDbCircle", circleCodes[k]).value_or(std::string_view::npos);
        EXPECT_EQ(circleAt[k], expected) << shape.what << ": code " << circleCodes[k];
        EXPECT_EQ(inlineCircleAt[k], expected) << shape.what << ": code " << circleCodes[k] << " (inline walk)";
        EXPECT_EQ(alone[k], expected) << shape.what << ": code " << circleCodes[k] << " alone";
      }
      for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t expected = view.find("AcDbEntity", entityCodes[k]).value_or(std::string_view::npos);
        EXPECT_EQ(entityAt[k], expected) << shape.what << ": code " << entityCodes[k];
        EXPECT_EQ(inlineEntityAt[k], expected) << shape.what << ": code " << entityCodes[k] << " (inline walk)";
      }
      // Values with their defaults, as the typed queries read them.
      EXPECT_EQ(view.realAt(circleAt[1], 7.5).value(), view.real("AcDbCircle", 40).value_or(7.5)) << shape.what;
      const AcGePoint3d fallback{1, 2, 3};
      // circleAt[0] is the index of code 10. In "point whose y is not next", both sides must read
      // only x from the tags, because 20 does not follow 10 directly.
      EXPECT_EQ(view.pointAt(circleAt[0], 10, fallback).value(), view.point("AcDbCircle", 10).value_or(fallback))
          << shape.what;
    }
  }
}

// The reading rules themselves: a value given twice counts with its last value, a subclass
// whose marker is missing reads from the whole data part, and the data part ends at an
// embedded object (101) or extended data (1001).
TEST(TagFindTest, LookUpsReadTheLastValueOfTheirSubclassOrOfTheWholeDataPart) {
  struct Case {
    const char* what;
    const char* text;
    const char* marker;
    int code;
    std::optional<std::string_view> value;
  };
  // In "own marker missing, later subclass" no AcDbLine marker exists, so the whole data part is
  // read and the 10 under AcDbX, the last one, answers "7".
  const Case cases[] = {
      {"given twice", "100\nAcDbEntity\n100\nAcDbLine\n10\n1\n10\n2\n", "AcDbLine", 10, "2"},
      {"twice, one in a group", "100\nAcDbLine\n10\n1\n102\n{APP\n10\n5\n102\n}\n", "AcDbLine", 10, "1"},
      {"other subclass not read", "100\nAcDbEntity\n8\nA\n100\nAcDbLine\n10\n1\n100\nAcDbX\n10\n4\n", "AcDbLine", 10, "1"},
      {"no markers", "8\nA\n10\n1\n10\n3\n", "AcDbLine", 10, "3"},
      {"own marker missing", "100\nAcDbEntity\n8\nA\n10\n6\n", "AcDbLine", 10, "6"},
      {"own marker missing, later subclass", "100\nAcDbEntity\n10\n6\n100\nAcDbX\n10\n7\n", "AcDbLine", 10, "7"},
      {"embedded object", "100\nAcDbMText\n10\n1\n101\nEmbedded Object\n10\n9\n", "AcDbMText", 10, "1"},
      {"extended data", "100\nAcDbLine\n10\n1\n1001\nAPP\n10\n9\n", "AcDbLine", 10, "1"},
      {"layer given twice", "100\nAcDbEntity\n8\nA\n62\n1\n8\nB\n100\nAcDbLine\n", "AcDbEntity", 8, "B"},
      {"group left open, own marker missing", "100\nAcDbEntity\n102\n{APP\n10\n5\n100\nAcDbX\n10\n7\n", "AcDbLine", 10, "7"},
      {"nothing", "100\nAcDbEntity\n8\nA\n100\nAcDbLine\n11\n1\n", "AcDbLine", 10, std::nullopt},
  };
  for (const Case& c : cases) {
    const TagList tags = splitTagLines(c.text);
    TagIndex index;
    index.build(tags, 0);
    // Both the plain view and the indexed view must give the expected value.
    for (const TagView& view : {TagView(tags), TagView(tags, &index)}) {
      EXPECT_EQ(view.text(c.marker, c.code), c.value) << c.what;
    }
    // findTagInText reads the raw text and must agree as well, including the nullopt of "nothing".
    EXPECT_EQ(findTagInText(c.text, c.marker, c.code), c.value) << c.what << " (from the text)";
  }
}

// An entity's colour and layer text are read on short paths for the common layout; they must
// be what the subclass look-ups answer for every layout, before and after the tags are made.
TEST(TagFindTest, EntityColourAndLayerAnswerLikeTheSubclassLookUp) {
  // The shared layouts plus ones aimed at the colour and layer tags.
  std::vector<Shape> shapes = Shapes();
  shapes.push_back({"layer after the colour", "100\nAcDbEntity\n62\n5\n8\nL\n100\nAcDbLine\n10\n1\n"});
  shapes.push_back({"layer and colour in a group first", "100\nAcDbEntity\n102\n{APP\n8\nG\n62\n9\n102\n}\n8\nL\n62\n4\n"});
  shapes.push_back({"another marker first", "100\nAcDbLine\n8\nG\n62\n9\n100\nAcDbEntity\n8\nL\n62\n4\n"});
  // parseInt reads "-0007" as -7, and the expected colour is its absolute value, 7.
  shapes.push_back({"colour of four digits, negative, blank", "100\nAcDbEntity\n8\nL\n62\n-0007\n"});
  shapes.push_back({"colour not a number", "100\nAcDbEntity\n62\n1x\n"});
  for (const Shape& shape : shapes) {
    const TagList tags = splitTagLines(shape.text);
    const TagView view(tags);
    const std::optional<long long> colour = view.integer("AcDbEntity", 62);
    // The expected colour is the absolute value of group 62, or 256 when the look-up gives
    // nothing; "1x" gives nothing because parseInt rejects it.
    const unsigned short expectedColour = colour ? static_cast<unsigned short>(std::llabs(*colour)) : 256;
    const std::optional<std::string_view> expectedLayer = view.text("AcDbEntity", 8);
    AcDbLine fromText;  // asked while its tags are still the text
    fromText.setFileText(shape.text);
    EXPECT_EQ(fromText.layerText(), expectedLayer) << shape.what << ": layer from the text";
    EXPECT_EQ(fromText.colorIndex(), expectedColour) << shape.what << ": colour";
    // The layer is asked again after colorIndex, and must still match the subclass look-up.
    EXPECT_EQ(fromText.layerText(), expectedLayer) << shape.what << ": layer from the tags";
  }
}

}  // namespace
}  // namespace cadhost
