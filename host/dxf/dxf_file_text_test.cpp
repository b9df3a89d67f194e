// Objects loaded from a file keep the record's text until their tags are first asked for,
// and the writer copies that text. These tests check that doing so never shows: a save gives
// the same bytes whether or not the tags were split, for files in the writer's own form and
// for files in other forms (CRLF lines, group codes not right-aligned), and changes made
// after the load are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/db/database.h"
#include "host/db/database_impl.h"
#include "host/db/entity.h"
#include "host/db/testing/file_contents.h"
#include "host/db/testing/temp_dir.h"

namespace {

using cadhost::testing::slurp;
using cadhost::testing::TempDir;
namespace fs = std::filesystem;

std::string corpusDir() {
  const char* s = std::getenv("SEALCAD_SOURCE_DIR");
  return std::string(s ? s : ".") + "/tests/data/dxf";
}

void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every object's tags, split now.
void splitAll(AcDbDatabase& db) {
  for (const auto& slot : db.impl().slots())
    if (slot.object) (void)slot.object->tags();
}

// The text of the file with every line ending in CRLF.
std::string withCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The text with group codes written without leading blanks ("8" for "  8").
std::string withLeftCodes(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  bool code = true;
  while (std::getline(in, line)) {
    if (code) line.erase(0, line.find_first_not_of(' '));
    out += line + '\n';
    code = !code;
  }
  return out;
}

TEST(DxfFileTextTest, SaveIsTheSameWhetherOrNotTagsWereSplit) {
  TempDir dir;
  const std::string source = slurp(corpusDir() + "/corpus_r2018.dxf");
  ASSERT_FALSE(source.empty());
  const struct {
    const char* name;
    std::string text;
  } forms[] = {{"writer form", source}, {"CRLF lines", withCrlf(source)}, {"left codes", withLeftCodes(source)}};
  std::string reference;
  for (const auto& form : forms) {
    const std::string in = dir.file("in.dxf");
    spit(in, form.text);
    AcDbDatabase lazy, split;
    ASSERT_EQ(lazy.readDxfFile(in), Acad::eOk) << form.name << ": " << lazy.lastError();
    ASSERT_EQ(split.readDxfFile(in), Acad::eOk) << form.name << ": " << split.lastError();
    splitAll(split);
    ASSERT_EQ(lazy.saveAs(dir.file("lazy.dxf")), Acad::eOk) << form.name;
    ASSERT_EQ(split.saveAs(dir.file("split.dxf")), Acad::eOk) << form.name;
    const std::string lazyOut = slurp(dir.file("lazy.dxf"));
    EXPECT_TRUE(lazyOut == slurp(dir.file("split.dxf"))) << form.name;
    // Every form is written in the writer's form, so all three saves agree.
    if (reference.empty()) reference = lazyOut;
    EXPECT_TRUE(lazyOut == reference) << form.name;
  }
}

TEST(DxfFileTextTest, ChangeAfterLoadIsWrittenAndNeighboursKeepTheirText) {
  TempDir dir;
  const std::string in = corpusDir() + "/corpus_r2018.dxf";
  AcDbDatabase db;
  ASSERT_EQ(db.readDxfFile(in), Acad::eOk) << db.lastError();
  std::vector<AcDbObjectId> lines;
  for (AcDbObjectId id : db.impl().entities)
    if (id.slot()->object->dxfRecordName() == "LINE") lines.push_back(id);
  ASSERT_GE(lines.size(), 2u);
  {
    AcDbObjectPointer<AcDbLine> line(lines[0], AcDb::kForWrite);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->setStartPoint({-123.5, 77.25, 0}), Acad::eOk);
  }
  const std::string out = dir.file("out.dxf");
  ASSERT_EQ(db.saveAs(out), Acad::eOk) << db.lastError();

  AcDbDatabase back;
  ASSERT_EQ(back.readDxfFile(out), Acad::eOk) << back.lastError();
  AcDbObjectId changed = back.impl().idOf(lines[0].handle().value());
  AcDbObjectPointer<AcDbLine> line(changed, AcDb::kForRead);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->startPoint().x, -123.5);
  EXPECT_EQ(line->startPoint().y, 77.25);
  // The second line was never opened: its tags read back the same as in the source.
  AcDbDatabase source;
  ASSERT_EQ(source.readDxfFile(in), Acad::eOk);
  const auto& before = source.impl().idOf(lines[1].handle().value()).slot()->object->tags();
  const auto& after = back.impl().idOf(lines[1].handle().value()).slot()->object->tags();
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].code, after[i].code) << "tag " << i;
    EXPECT_EQ(before[i].value(), after[i].value()) << "tag " << i;
  }
}

// The drawing's text with `records` put at the start of its entities.
std::string withEntities(const std::string& text, const std::string& records) {
  const std::string head = "  2\nENTITIES\n";
  std::string out = text;
  out.insert(out.find(head) + head.size(), records);
  return out;
}

std::size_t lineOf(const std::string& text, const std::string& piece) {
  const std::size_t at = text.find(piece);
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The texts `head`, `first` empty ones, `middle`, `second` empty ones, `tail`.
std::vector<std::string> withEmpties(std::vector<std::string> head, std::size_t first, const std::vector<std::string>& middle,
                                     std::size_t second, const std::vector<std::string>& tail) {
  head.insert(head.end(), first, "");
  head.insert(head.end(), middle.begin(), middle.end());
  head.insert(head.end(), second, "");
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Runs of text tags are passed over quickly while a record can be kept as its text; records
// that turn out to need their tag list after all must still get every tag.
TEST(DxfFileTextTest, RecordsWithRunsOfTextsKeepEveryTag) {
  TempDir dir;
  const std::string source = slurp(corpusDir() + "/corpus_r2018.dxf");
  ASSERT_FALSE(source.empty());
  const std::string body = "330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbText\n 10\n0\n 20\n0\n 30\n0\n 40\n1\n";
  const struct {
    const char* name;
    std::string record;
    std::vector<std::string> texts;  // the group-1 values the entity must have
  } cases[] = {
      {"writer's form", "  0\nTEXT\n  5\nAB01\n" + body + "  1\nfirst\n  1\n\n  1\nthird\n", {"first", "", "third"}},
      {"carriage return after a run", "  0\nTEXT\n  5\nAB01\n" + body + "  1\nfirst\n  1\nsecond\r\n  1\nthird\n",
       {"first", "second", "third"}},
      {"no handle", "  0\nTEXT\n" + body + "  1\nfirst\n  1\nsecond\n", {"first", "second"}},
      {"handle zero", "  0\nTEXT\n  5\n0\n" + body + "  1\nfirst\n  1\nsecond\n", {"first", "second"}},
      {"runs of empty texts", "  0\nTEXT\n  5\nAB01\n" + body + "  1\nfirst\n" + repeated("  1\n\n", 300) +
           "  1\nmiddle\n" + repeated("  1\n\n", 7) + "  1\nlast\n",
       withEmpties({"first"}, 300, {"middle"}, 7, {"last"})},
      {"carriage return after a run of empty texts",
       "  0\nTEXT\n  5\nAB01\n" + body + repeated("  1\n\n", 50) + "  1\nend\r\n",
       withEmpties({}, 50, {"end"}, 0, {})},
  };
  for (const auto& c : cases) {
    const std::string in = dir.file("in.dxf");
    spit(in, withEntities(source, c.record));
    AcDbDatabase db;
    ASSERT_EQ(db.readDxfFile(in), Acad::eOk) << c.name << ": " << db.lastError();
    const AcDbObjectId first = db.impl().entities.front();
    std::vector<std::string> texts;
    for (const cadhost::Tag& t : first.slot()->object->tags())
      if (t.code == 1) texts.emplace_back(t.value());
    EXPECT_EQ(texts, c.texts) << c.name;
    // And they survive a save.
    ASSERT_EQ(db.saveAs(dir.file("out.dxf")), Acad::eOk) << c.name;
    AcDbDatabase back;
    ASSERT_EQ(back.readDxfFile(dir.file("out.dxf")), Acad::eOk) << c.name << ": " << back.lastError();
    texts.clear();
    for (const cadhost::Tag& t : back.impl().entities.front().slot()->object->tags())
      if (t.code == 1) texts.emplace_back(t.value());
    EXPECT_EQ(texts, c.texts) << c.name << " after a save";
  }

  // Records without a handle (the first one right after the header) in a drawing whose
  // handle seed is at the top of the range get handles of their own, written in their
  // records, and the drawing saves and reads again.
  {
    const std::string tiny =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n  9\n$HANDSEED\n  5\nFFFFFFFFFFFFFFFF\n"
        "  0\nENDSEC\n  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nBLOCK_RECORD\n330\n0\n"
        "100\nAcDbSymbolTable\n 70\n1\n  0\nBLOCK_RECORD\n  5\n1F\n330\n1\n100\nAcDbSymbolTableRecord\n"
        "100\nAcDbBlockTableRecord\n  2\n*Model_Space\n  0\nENDTAB\n  0\nENDSEC\n"
        "  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n" + body + "  1\nfirst\n  0\nENDSEC\n"
        "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nC\n330\n0\n100\nAcDbDictionary\n281\n1\n"
        "  0\nENDSEC\n  0\nEOF\n";
    spit(dir.file("seed.dxf"), tiny);
    AcDbDatabase db;
    ASSERT_EQ(db.readDxfFile(dir.file("seed.dxf")), Acad::eOk) << db.lastError();
    for (const AcDbObjectId id : {db.impl().tables.front(), db.impl().entities.front()}) {
      EXPECT_NE(id.handle().value(), 0u);
      EXPECT_EQ(id.slot()->object->tags().front().code, 5);
      EXPECT_EQ(id.slot()->object->tags().front().value(), id.handle().toHex());
    }
    ASSERT_EQ(db.saveAs(dir.file("seed_out.dxf")), Acad::eOk);
    AcDbDatabase back;
    EXPECT_EQ(back.readDxfFile(dir.file("seed_out.dxf")), Acad::eOk) << back.lastError();
  }

  // A fault after a run of texts is reported at its own line.
  const std::string bad =
      withEntities(source, "  0\nTEXT\n  5\nAB01\n" + body + "  1\na\n" + repeated("  1\n\n", 1000) + "  1\nb\n 41\nabc\n");
  spit(dir.file("bad.dxf"), bad);
  AcDbDatabase db;
  EXPECT_NE(db.readDxfFile(dir.file("bad.dxf")), Acad::eOk);
  EXPECT_NE(db.lastError().find("group 41 needs a number"), std::string::npos) << db.lastError();
  EXPECT_NE(db.lastError().find("at line " + std::to_string(lineOf(bad, " 41\nabc"))), std::string::npos)
      << db.lastError();
}

// A drawing of several megabytes (read into memory mapped for it) holds the same tags as a
// small one, and saves and reads back whole.
TEST(DxfFileTextTest, LargeDrawingKeepsEveryTag) {
  TempDir dir;
  const std::string source = slurp(corpusDir() + "/corpus_r2018.dxf");
  ASSERT_FALSE(source.empty());
  const std::size_t empties = 1'000'000;
  const std::string record = "  0\nTEXT\n  5\nAB01\n330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbText\n 10\n0\n 20\n0\n 30\n0\n"
                             " 40\n1\n  1\nfirst\n" + repeated("  1\n\n", empties) + "  1\nlast\n";
  const std::string big = withEntities(source, record);
  ASSERT_GE(big.size(), std::size_t{4} << 20);
  spit(dir.file("big.dxf"), big);
  for (const std::string& path : {dir.file("big.dxf"), dir.file("big_out.dxf")}) {
    AcDbDatabase db;
    ASSERT_EQ(db.readDxfFile(path), Acad::eOk) << path << ": " << db.lastError();
    std::size_t texts = 0, nonEmpty = 0;
    for (const cadhost::Tag& t : db.impl().entities.front().slot()->object->tags())
      if (t.code == 1) ++texts, nonEmpty += !t.value().empty();
    EXPECT_EQ(texts, empties + 2) << path;
    EXPECT_EQ(nonEmpty, 2u) << path;
    if (path == dir.file("big.dxf")) {
      ASSERT_EQ(db.saveAs(dir.file("big_out.dxf")), Acad::eOk) << db.lastError();
    }
  }
}

TEST(SplitTagLinesTest, SplitsTheWritersForm) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<int, std::string>> tags;
  } cases[] = {
      {"empty", "", {}},
      {"one tag", "  8\nWALLS\n", {{8, "WALLS"}}},
      {"wide and negative codes", "100\nAcDbLine\n1001\nAPP\n -1\nx\n", {{100, "AcDbLine"}, {1001, "APP"}, {-1, "x"}}},
      {"empty value", "  1\n\n 62\n7\n", {{1, ""}, {62, "7"}}},
      {"last line without newline", " 10\n1.5", {{10, "1.5"}}},
  };
  for (const auto& c : cases) {
    cadhost::TagList tags = cadhost::splitTagLines(c.text);
    ASSERT_EQ(tags.size(), c.tags.size()) << c.name;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(tags[i].code, c.tags[i].first) << c.name << " tag " << i;
      EXPECT_EQ(tags[i].value(), c.tags[i].second) << c.name << " tag " << i;
    }
  }
}

}  // namespace
