// The entity writers against the plain reference (integrity/testing/reference_content.h),
// which reads every value through its own typed query: both must give the same bytes for
// every entity of the shipped drawings and for entities made of awkward tags.
#include "integrity/entity_content.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/db/symbol_tables.h"
#include "host/db/tag.h"
#include "integrity/testing/drawing_fixture.h"
#include "integrity/testing/reference_content.h"
#include "platform/os/codepage.h"

namespace integrity {
namespace {

using TagPairs = std::vector<std::pair<int, std::string>>;

struct Mismatch {
  std::string handle, rule, fast, reference;
};

// Writes every entity of every block of `db` (model space, paper space and block
// definitions) both ways, by both entity rules; gives the first entity that differs.
std::optional<Mismatch> CompareAll(AcDbDatabase* db, std::size_t& compared) {
  AcDbObjectPointer<AcDbBlockTable> blocks(db->blockTableId(), AcDb::kForRead);
  if (!blocks) return Mismatch{"block table", "", "", ""};
  for (auto b = newIterator(*blocks.get()); !b->done(); b->step()) {
    AcDbObjectPointer<AcDbBlockTableRecord> block(b->objectId(), AcDb::kForRead);
    if (!block) continue;
    for (auto it = newIterator(*block.get()); !it->done(); it->step()) {
      AcDbEntity* entity = nullptr;
      if (it->getEntity(entity, AcDb::kForRead) != Acad::eOk) continue;
      for (ContentRule rule : {ContentRule::kVertices, ContentRule::kEndpoints}) {
        ContentStream fast, reference;
        GetEntityContent(*entity, fast, rule);
        testing::ReferenceEntityContent(*entity, reference, rule);
        ++compared;
        if (fast.Bytes() != reference.Bytes()) {
          char handle[24];
          std::snprintf(handle, sizeof handle, "%llX", static_cast<unsigned long long>(entity->handle().value()));
          entity->close();
          return Mismatch{handle, rule == ContentRule::kVertices ? "vertices" : "endpoints", fast.Bytes(),
                          reference.Bytes()};
        }
      }
      entity->close();
    }
  }
  return std::nullopt;
}

// CompareAll with the mismatch reported as a test failure (under `where`); the number of
// entities compared, or nothing after a mismatch.
std::optional<std::size_t> ExpectReferenceText(AcDbDatabase* db, const std::string& where) {
  std::size_t compared = 0;
  const std::optional<Mismatch> m = CompareAll(db, compared);
  EXPECT_FALSE(m) << where << "entity " << m->handle << " (" << m->rule << " rule)\n  fast:      " << m->fast
                  << "\n  reference: " << m->reference;
  if (m) return std::nullopt;
  return compared;
}

std::filesystem::path SourceDir() {
  const char* dir = std::getenv("SEALCAD_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path(".");
}

class EntityContentTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { platform::SetAnsiCodePage(GetParam()); }
  void TearDown() override { platform::SetAnsiCodePage("GBK"); }
};

TEST_P(EntityContentTest, ShippedDrawingsGiveTheReferenceText) {
  std::vector<std::filesystem::path> drawings = {SourceDir() / "examples" / "floor_plan.dxf"};
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() / "tests" / "data" / "dxf"))
    if (entry.path().extension() == ".dxf") drawings.push_back(entry.path());
  ASSERT_GE(drawings.size(), 2u) << "drawings not found under " << SourceDir();
  for (const auto& path : drawings) {
    AcDbDatabase db;
    ASSERT_EQ(db.readDxfFile(path.string()), Acad::eOk) << path;
    if (const auto compared = ExpectReferenceText(&db, path.string() + ": ")) {
      EXPECT_GT(*compared, 0u) << path;
    }
  }
}

// One record in the form of a drawing's ENTITIES section, with exactly the tags given.
std::string Record(const std::string& type, int handle, const TagPairs& tags) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", handle);
  std::string out = "  0\n" + type + "\n  5\n" + hex + "\n";
  for (const auto& [code, value] : tags) out += std::to_string(code) + "\n" + value + "\n";
  return out;
}

// A second value for a tag of `code`, of the kind the reader wants there.
std::string Other(int code, const char* real) {
  switch (cadhost::tagTypeOf(code)) {
    case cadhost::TagType::kInt: return "77";
    case cadhost::TagType::kReal: return real;
    case cadhost::TagType::kHandle: return "1F";
    default: return "other";
  }
}

struct Shape {
  const char* type;
  TagPairs tags;  // after the handle; the first tags are the AcDbEntity group
};

// One entity of each class that has a one-pass writer, every value present.
std::vector<Shape> Shapes() {
  const TagPairs head = {{330, "1F"}, {100, "AcDbEntity"}, {8, "P"}, {62, "3"}};
  auto with = [&](TagPairs rest) {
    TagPairs all = head;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  return {
      {"LINE", with({{100, "AcDbLine"}, {39, "1.5"}, {10, "1.25"}, {20, "2.5"}, {30, "0"}, {11, "3.75"}, {21, "4"},
                     {31, "0.5"}, {210, "0"}, {220, "0"}, {230, "1"}})},
      {"CIRCLE", with({{100, "AcDbCircle"}, {39, "0.25"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "2.5"}, {210, "0"},
                       {220, "0"}, {230, "1"}})},
      {"ARC", with({{100, "AcDbCircle"}, {10, "5"}, {20, "6"}, {30, "0"}, {40, "3.5"}, {210, "0"}, {220, "0"}, {230, "1"},
                    {100, "AcDbArc"}, {50, "30.5"}, {51, "300.25"}})},
      {"ELLIPSE", with({{100, "AcDbEllipse"}, {10, "1"}, {20, "2"}, {30, "0"}, {11, "4"}, {21, "1"}, {31, "0"},
                        {210, "0"}, {220, "0"}, {230, "1"}, {40, "0.5"}, {41, "0.2"}, {42, "5.0"}})},
      {"POINT", with({{100, "AcDbPoint"}, {10, "3"}, {20, "4"}, {30, "5"}, {39, "1"}, {210, "0"}, {220, "0"},
                      {230, "1"}, {50, "45"}})},
      {"TEXT", with({{100, "AcDbText"}, {39, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2.5"}, {1, "Room 12"},
                     {50, "10"}, {41, "0.8"}, {72, "1"}, {11, "2"}, {21, "1"}, {31, "0"}, {210, "0"}, {220, "0"},
                     {230, "1"}, {100, "AcDbText"}, {73, "2"}})},
      {"MTEXT", with({{100, "AcDbMText"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "1.5"}, {41, "20"}, {71, "1"},
                      {3, "abc"}, {1, "def\\Pghi"}, {11, "0.5"}, {21, "0.5"}, {31, "0"}, {50, "0.3"}})},
      {"LWPOLYLINE", with({{100, "AcDbPolyline"}, {90, "3"}, {70, "1"}, {43, "0.25"}, {38, "2"}, {10, "0"}, {20, "0"},
                           {42, "0.5"}, {10, "5"}, {20, "0"}, {40, "0.1"}, {41, "0.2"}, {10, "5"}, {20, "5"},
                           {42, "-1"}})},
  };
}

// Number texts at the edges of the six-digit texts and of the number reader.
const char* const kAwkwardNumbers[] = {
    "0", "-0", "-0.000", "+0", "999999", "999999.5", "-999999.5", "999999.4999", "9999995", "99999.95",
    "123456.5", "1234565", "0.0001", "0.00001", "0.0000999995", "0.000123456789", "1e-5", "1E+16", "1e16",
    "1e300", "-1e-300", "4.9e-324", "1e400", "12345678901234.5", "123456789012345678", "0.1234565",
    "1.0000005", "1.00000051", "2.5000000000000001", "+5", "+-5", " 7.5", "7.5 ", "\t-3", "5.", ".5", "-.5",
    "00012.5", "000", "0012", "abc", "", "1,5", "0x10", "inf", "-nan", "3.14159265358979323846"};

// Texts: escapes, one split across the pieces of a multiline text, a backslash that is no
// escape, non-ASCII characters, control characters and an empty text; UTF-8 that the reader
// does not take as one character each (overlong forms, surrogates, characters beyond U+FFFF,
// sequences cut short); characters the code page lacks; texts too long to be written in one
// piece.
std::vector<std::string> AwkwardTexts() {
  std::string longText;
  for (int i = 0; i < 400; ++i) longText += "\xE4\xBD\xA0";
  std::string middleText;
  for (int i = 0; i < 100; ++i) middleText += "a\xC3\xA9";
  return {"Room 12", "A\\U+4F60B", "\\u+597d", "a\\Pb\\U+zz", "Hi \xE4\xBD\xA0\xE5\xA5\xBD", "a\x01" "b\x7F", "",
          " ", "caf\xC3\xA9",
          // escapes next to UTF-8, and backslashes at the end
          "\xE4\xBD\xA0\\U+597D", "\xE4\xBD\xA0\\u", "ab\\", "\\U",
          // UTF-8 the reader replaces or takes as two units
          "a\xC0\x80" "b", "\xC1\xBF", "\xE0\x80\xAF", "x\xED\xA0\x80", "\xED\xBF\xBFy", "\xF0\x9F\x98\x80",
          "\xF4\x90\x80\x80", "ab\xE4\xBD", "\xE4" "a", "\x80z", "\xBF", "\xFF\xFE", "\xC3",
          // the edges of the two- and three-byte forms
          "\xC2\x80\xDF\xBF", "\xE0\xA0\x80\xEF\xBF\xBF", "\xED\x9F\xBF\xEE\x80\x80",
          // characters GBK lacks, next to ones it holds
          "\xEA\xB0\x80 \xE0\xB8\x81 \xE4\xBD\xA0", "\xC2\xA0\xC2\xB0\xE2\x82\xAC",
          longText, middleText};
}

// Shapes turned into the awkward drawings: each number tag given each awkward text; then
// the same entities without subclass markers (as old drawings write them), with unknown
// and repeated tags, with application groups and extended data that hold the same codes,
// and with optional tags left out.
std::vector<std::string> AwkwardRecords() {
  std::vector<std::string> records;
  int handle = 0x100;
  for (const Shape& shape : Shapes()) {
    const TagPairs& tags = shape.tags;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      const int code = tags[i].first;
      const bool number = (code >= 10 && code <= 59) || (code >= 210 && code <= 239);
      if (!number && code != 62) continue;
      for (const char* text : kAwkwardNumbers) {
        // The drawing reader refuses a number tag whose text is no number of its kind.
        const bool readable = cadhost::tagTypeOf(code) == cadhost::TagType::kInt ? cadhost::parseInt(text).has_value()
                                                                                 : cadhost::parseDouble(text).has_value();
        if (!readable) continue;
        TagPairs changed = tags;
        changed[i].second = text;
        records.push_back(Record(shape.type, handle++, changed));
      }
    }
    TagPairs noMarkers;
    for (const auto& t : tags)
      if (t.first != 100) noMarkers.push_back(t);
    records.push_back(Record(shape.type, handle++, noMarkers));

    // Every tag after the class's own marker twice over, an unknown tag in front of each.
    TagPairs repeated;
    bool own = false;
    for (const auto& t : tags) {
      if (t.first == 100 && t.second != "AcDbEntity") own = true;
      if (own && t.first != 100) repeated.push_back({300, "7"});
      repeated.push_back(t);
    }
    for (const auto& t : tags)
      if (t.first != 100 && t.first != 330 && t.first != 8) repeated.push_back({t.first, Other(t.first, "77.5")});
    records.push_back(Record(shape.type, handle++, repeated));

    // An application group right after each marker that holds every code of the entity,
    // and extended data with the same codes.
    TagPairs grouped;
    for (const auto& t : tags) {
      grouped.push_back(t);
      if (t.first != 100) continue;
      grouped.push_back({102, "{SEALTEST"});
      for (const auto& u : tags)
        if (u.first != 100 && u.first != 102) grouped.push_back({u.first, Other(u.first, "55.5")});
      grouped.push_back({102, "}"});
    }
    grouped.push_back({1001, "SEALTEST"});
    for (const auto& t : tags)
      if (t.first != 100) grouped.push_back({t.first, Other(t.first, "66.5")});
    records.push_back(Record(shape.type, handle++, grouped));

    // Each optional tag of the class's own data left out in turn (colour too).
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (tags[i].first == 100 || tags[i].first == 330 || tags[i].first == 8) continue;
      TagPairs fewer = tags;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
      records.push_back(Record(shape.type, handle++, fewer));
    }
  }
  for (const std::string& text : AwkwardTexts()) {
    records.push_back(Record("TEXT", handle++,
                             {{330, "1F"}, {100, "AcDbEntity"}, {8, "P"}, {100, "AcDbText"}, {10, "1"}, {20, "1"},
                              {30, "0"}, {40, "2"}, {1, text}, {100, "AcDbText"}}));
    records.push_back(Record("MTEXT", handle++,
                             {{330, "1F"}, {100, "AcDbEntity"}, {8, "P"}, {100, "AcDbMText"}, {10, "1"}, {20, "1"},
                              {30, "0"}, {3, text}, {3, "\\U+4F"}, {1, std::string("60") + text}}));
  }
  return records;
}

TEST_P(EntityContentTest, AwkwardTagsGiveTheReferenceText) {
  std::string entities;
  for (const std::string& record : AwkwardRecords()) entities += record;
  testing::TestDrawing drawing(entities, {u"P"});
  ASSERT_TRUE(drawing.loaded()) << drawing.error();
  if (const auto compared = ExpectReferenceText(drawing.db(), "")) {
    EXPECT_GT(*compared, 1000u) << "the awkward entities did not load";
  }
}

// A drawing of an older release keeps its texts in its own code page (GBK here): bytes above
// 0x7F are never read as UTF-8, and a trail byte that is a backslash starts no escape.
TEST_P(EntityContentTest, TextsInTheDrawingsCodePageGiveTheReferenceText) {
  const char* const texts[] = {"Room 12", "\xC4\xE3\xBA\xC3", "\x95\\U+4F60", "\xC4\xE3\\U+597D", "a\\U+4F60",
                               "\xE4\xBD\xA0", "\x81", "\xFF"};
  std::string entities;
  int handle = 0x100;
  for (const char* text : texts) {
    entities += Record("TEXT", handle++,
                       {{330, "1F"}, {100, "AcDbEntity"}, {8, "P"}, {100, "AcDbText"}, {10, "1"}, {20, "1"}, {30, "0"},
                        {40, "2"}, {1, text}, {100, "AcDbText"}});
    entities += Record("MTEXT", handle++,
                       {{330, "1F"}, {100, "AcDbEntity"}, {8, "P"}, {100, "AcDbMText"}, {10, "1"}, {20, "1"},
                        {30, "0"}, {1, text}});
  }
  testing::TestDrawing drawing(entities, {u"P"}, "AC1018", "ANSI_936");
  ASSERT_TRUE(drawing.loaded()) << drawing.error();
  if (const auto compared = ExpectReferenceText(drawing.db(), "")) {
    EXPECT_EQ(*compared, 4 * std::size(texts)) << "the texts did not load";
  }
}

// GBK holds ASCII as itself, so ASCII texts skip the converter; Shift-JIS does not.
INSTANTIATE_TEST_SUITE_P(CodePages, EntityContentTest, ::testing::Values("GBK", "SHIFT_JIS"));

}  // namespace
}  // namespace integrity
