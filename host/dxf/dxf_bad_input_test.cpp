// Malformed drawings: every case must be refused with a message that says what and where,
// and the database must stay usable (empty) afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/testing/temp_dir.h"

namespace {

using cadhost::testing::TempDir;

// Falls back to "." when SEALCAD_SOURCE_DIR is unset, so the files are then looked up under the
// working directory; the result ends in a slash, so callers append a bare file name.
std::string badDir() {
  const char* s = std::getenv("SEALCAD_SOURCE_DIR");
  return std::string(s ? s : ".") + "/tests/data/dxf/bad/";
}

// Checks a refused read three ways: the message starts with "cannot read <path>: " (rfind at 0 is
// a prefix test), it holds ", at line " so it says where, and it holds `what`. It then opens the
// named objects dictionary to show the database fell back to a whole empty drawing.
void expectRefused(const std::string& path, const std::string& what, const std::string& name) {
  AcDbDatabase db;
  Acad::ErrorStatus es = db.readDxfFile(path);
  EXPECT_NE(es, Acad::eOk) << name;
  const std::string& msg = db.lastError();
  EXPECT_EQ(msg.rfind("cannot read " + path + ": ", 0), 0u) << name << ": " << msg;
  EXPECT_NE(msg.find(", at line "), std::string::npos) << name << ": " << msg;
  EXPECT_NE(msg.find(what), std::string::npos) << name << ": " << msg;
  // The database is still a whole (empty) drawing.
  AcDbObject* nod = nullptr;
  // ASSERT rather than EXPECT: if the open fails, nod stays null and the close below must not run.
  ASSERT_EQ(acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForRead), Acad::eOk) << name;
  nod->close();
}

TEST(DxfBadInputTest, FilesThatCannotBeReadSayWhy) {
  TempDir dir;
  const struct {
    const char* name;
    std::string path;
    Acad::ErrorStatus status;
    const char* what;
  } cases[] = {
      {"missing file", dir.file("missing.dxf"), Acad::eFileNotFound, "no such file"},
      {"missing folder", dir.file("missing/x.dxf"), Acad::eFileNotFound, "no such file"},
      {"a folder", dir.path(), Acad::eFileAccessErr, "not a regular file"},
  };
  // These files are never parsed, so no line can be named; the whole message is compared instead
  // of going through expectRefused and its ", at line " check.
  for (const auto& c : cases) {
    AcDbDatabase db;
    EXPECT_EQ(db.readDxfFile(c.path), c.status) << c.name;
    EXPECT_EQ(db.lastError(), "cannot read " + c.path + ": " + c.what) << c.name;
    AcDbObject* nod = nullptr;
    ASSERT_EQ(acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForRead), Acad::eOk) << c.name;
    nod->close();
  }
}

TEST(DxfBadInputTest, MalformedFilesAreRefusedWithWhatAndWhere) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated.dxf", "ends"},
      {"empty.dxf", "ends without EOF"},
      {"code_not_a_number.dxf", "group code expected, found \"ten\""},
      {"code_out_of_range.dxf", "group code expected, found \"99999\""},
      {"text_where_number.dxf", "group 10 needs a number, found \"abc\""},
      {"number_where_handle.dxf", "group 5 needs a handle"},
      {"section_not_closed.dxf", "among entities"},
      {"section_twice.dxf", "section ENTITIES appears twice"},
      {"no_eof.dxf", "ends without EOF"},
      {"duplicate_handle.dxf", "handle 2A is used twice"},
      {"dictionary_owns_itself.dxf", "owns itself"},
      {"dictionaries_in_a_ring.dxf", "owns itself"},
      {"nested_groups.dxf", "application group opens inside another"},
      {"unsupported_release.dxf", "release AC1012 is not supported"},
      {"binary_dxf.dxf", "binary DXF"},
      {"binary_garbage.dxf", "group code expected"},
      {"no_model_space.dxf", "no *Model_Space"},
      {"entity_in_header.dxf", "HEADER section is not closed"},
      {"two_blocks_one_record.dxf", "block 22 belongs to block record 1F, which already has a block"},
      {"entity_owned_by_a_block.dxf", "entity 2A among the entities belongs to block record 20, which is neither model nor paper space"},
  };
  // Each pair is a file under badDir and a piece its message must contain; the file name doubles
  // as the label in failure output.
  for (const auto& [file, what] : cases) expectRefused(badDir() + file, what, file);
}

TEST(DxfBadInputTest, LineNumbersPointAtTheFault) {
  AcDbDatabase db;
  ASSERT_NE(db.readDxfFile(badDir() + "text_where_number.dxf"), Acad::eOk);
  // The bad value belongs to the tag whose code is on line 59 of that file.
  std::ifstream in(badDir() + "text_where_number.dxf");
  std::string line;
  int n = 0, codeLine = 0;
  std::string prev;
  // codeLine becomes the line before the last one reading exactly "abc", which is that tag's
  // group-code line, so the message must point at the code, not at the value.
  while (std::getline(in, line)) {
    ++n;
    if (line == "abc") codeLine = n - 1;
  }
  EXPECT_NE(db.lastError().find("at line " + std::to_string(codeLine)), std::string::npos) << db.lastError();
}

TEST(DxfBadInputTest, HugeLinesAndDeepNestingAreRefusedWithoutExhaustingMemory) {
  TempDir dir;
  {
    std::ofstream out(dir.file("huge.dxf"), std::ios::binary);
    out << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n";
    // 16u << 20 is 16,777,216; with 10 more the $ACADVER value is one line of 16,777,226
    // characters, which must be refused as "line longer than".
    out << std::string((16u << 20) + 10, 'A') << "\n";
  }
  expectRefused(dir.file("huge.dxf"), "line longer than", "huge line");

  // Two thousand dictionaries, each owning the next.
  std::string objs = "  0\nSECTION\n  2\nOBJECTS\n";
  const int depth = 2000;
  // Dictionary i gets handle 0x100+i, owner 0xFF+i (the one before it), or 0 for the first, and an
  // entry "D" naming the next; the last has no entry. For i = 1: handle 101, owner 100, entry 102.
  // The chain is 2000 deep.
  for (int i = 0; i < depth; ++i) {
    char h[16], next[16], owner[16];
    std::snprintf(h, sizeof h, "%X", 0x100 + i);
    std::snprintf(next, sizeof next, "%X", 0x101 + i);
    std::snprintf(owner, sizeof owner, "%X", i ? 0xFF + i : 0);
    objs += std::string("  0\nDICTIONARY\n  5\n") + h + "\n330\n" + owner + "\n100\nAcDbDictionary\n";
    if (i + 1 < depth) objs += std::string("  3\nD\n350\n") + next + "\n";
  }
  objs += "  0\nENDSEC\n";
  {
    std::ofstream out(dir.file("deep.dxf"), std::ios::binary);
    // A release and a *Model_Space block record (handle 1F) come before the objects, so the
    // refusal expected is about the depth of the chain.
    out << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n  0\nENDSEC\n"
        << "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nBLOCK_RECORD\n  5\n1\n  0\nBLOCK_RECORD\n  5\n1F\n330\n1\n"
           "100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n  2\n*Model_Space\n  0\nENDTAB\n  0\nENDSEC\n"
        << objs << "  0\nEOF\n";
  }
  expectRefused(dir.file("deep.dxf"), "nested too deeply", "deep nesting");
}

TEST(DxfBadInputTest, DanglingReferencesLoadAndAnswerKeyNotFound) {
  TempDir dir;
  {
    std::ofstream out(dir.file("dangling.dxf"), std::ios::binary);
    // Dictionary C has an entry GONE naming handle FFFF, which no record in this file has.
    out << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n  0\nENDSEC\n"
        << "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nBLOCK_RECORD\n  5\n1\n  0\nBLOCK_RECORD\n  5\n1F\n330\n1\n"
           "100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n  2\n*Model_Space\n  0\nENDTAB\n  0\nENDSEC\n"
        << "  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nC\n330\n0\n100\nAcDbDictionary\n  3\nGONE\n350\nFFFF\n"
           "  0\nENDSEC\n  0\nEOF\n";
  }
  AcDbDatabase db;
  // A reference to a missing handle still loads.
  ASSERT_EQ(db.readDxfFile(dir.file("dangling.dxf")), Acad::eOk) << db.lastError();
  AcDbDictionary* nod = nullptr;
  ASSERT_EQ(acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForRead), Acad::eOk);
  AcDbObjectId id;
  // The entry stays in the dictionary but resolves to nothing: getAt answers eKeyNotFound while
  // has reports the key.
  EXPECT_EQ(nod->getAt(u"GONE", id), Acad::eKeyNotFound);
  EXPECT_TRUE(nod->has(u"GONE")) << "the entry itself is kept, to be written back";
  nod->close();
}

}  // namespace

namespace {

// Damaged copies of a real drawing (cut short, bytes changed) must load or be refused, never
// crash; under the sanitizers this also catches reads past the end of the text.
TEST(DxfBadInputTest, DamagedCopiesOfARealDrawingNeverCrash) {
  std::ifstream in(std::string(std::getenv("SEALCAD_SOURCE_DIR") ? std::getenv("SEALCAD_SOURCE_DIR") : ".") +
                   "/tests/data/dxf/corpus_r2013.dxf", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  TempDir dir;
  // A fixed seed makes every run damage the text in the same way, so a failing round repeats.
  std::mt19937 rng(3);
  for (int round = 0; round < 60; ++round) {
    std::string damaged = text;
    // Even rounds cut the text short, odd rounds overwrite eight random bytes with random values:
    // 30 rounds of each.
    if (round % 2 == 0) {
      // rng() % size is below size, so the text always loses at least its last byte and may become
      // empty; the earlier ASSERT keeps size from being zero here.
      damaged.resize(rng() % damaged.size());
    } else {
      for (int k = 0; k < 8; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng() & 0xFF);
    }
    const std::string path = dir.file("damaged.dxf");
    std::ofstream(path, std::ios::binary) << damaged;
    AcDbDatabase db;
    if (db.readDxfFile(path) != Acad::eOk) {
      EXPECT_EQ(db.lastError().rfind("cannot read " + path + ": ", 0), 0u) << "round " << round;
    } else {
      // A damaged copy that still loads must also save.
      EXPECT_EQ(db.saveAs(dir.file("again.dxf")), Acad::eOk) << "round " << round;
    }
  }
}

}  // namespace
