// The content extension over real drawings written by an independent DXF program (ezdxf):
// a drawing read and written again, by ezdxf or by our own writer, keeps every digest; each
// edit that the content text cannot see changes the digest and names the right entity, part,
// value group and group code; and
// the encoded form reads back and refuses damaged bytes. The drawings come from
// integrity/testing/extension_drawings.py, run here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/db/database.h"
#include "host/db/testing/temp_dir.h"
#include "integrity/extension_canonical.h"
#include "integrity/extension_format.h"
#include "integrity/testing/drawing_fixture.h"

namespace integrity {
namespace {

// The protected layers for most tests; one name is written in lower case, so these tests only pass
// if BuildCanonicalContent ignores ASCII case when it looks layers up, as the header promises.
const std::vector<std::u16string> kProtected = {u"WALLS", u"doors"};

// Where the helper Python scripts are found: the SEALCAD_SOURCE_DIR environment variable when it
// is set, else the current directory.
std::string SourceDir() {
  const char* s = std::getenv("SEALCAD_SOURCE_DIR");
  return s ? s : ".";
}

// Runs a shell command with its output thrown away and returns the status from std::system; every
// caller treats 0 as success.
int Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// The generated drawings are made once and shared by every test of the suite in one temporary
// directory.
class ExtensionDrawings : public ::testing::Test {
 protected:
  // A failing script is recorded in ready_ rather than asserted here, so each test then fails in
  // SetUp with a clear message instead of reading missing files.
  static void SetUpTestSuite() {
    dir_ = new cadhost::testing::TempDir();
    ready_ = Shell("/usr/bin/python3 " + SourceDir() + "/integrity/testing/extension_drawings.py " + dir_->path()) == 0;
  }
  // The pointer is reset so that nothing refers to the deleted directory if the suite is set up
  // again.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // ASSERT in SetUp ends the test before its body runs when the drawings were not made.
  void SetUp() override { ASSERT_TRUE(ready_) << "the drawings could not be made"; }

  static std::string file(const std::string& name) { return dir_->file(name); }

  // The canonical content of a drawing file, with no seal picture.
  static CanonicalContent Content(const std::string& name) {
    AcDbDatabase db;
    // EXPECT_EQ rather than ASSERT_EQ, since ASSERT can only be used in functions returning void;
    // a failed read is reported with the file name and the database's error, and the content is
    // still built.
    EXPECT_EQ(db.readDxfFile(file(name)), Acad::eOk) << name << ": " << db.lastError();
    // A pictureHandle of 0 means no seal picture, so every drawing's picture digest is taken with
    // no picture entity.
    return BuildCanonicalContent(&db, kProtected, 0);
  }

  // Inline statics let the suite-wide state be defined inside the class.
  static inline cadhost::testing::TempDir* dir_ = nullptr;
  static inline bool ready_ = false;
};

// The same record bytes are given when signing and when comparing, so the record digest never
// differs in these tests; that is why recordChanged is expected to stay false.
const std::vector<std::uint8_t> kRecord(73736, 7);

// Upper-case hex with no leading zeros (handle 42 gives "2A"), the spelling compared with the
// handles in the reference script's output and in edits.txt.
std::string Hex(std::uint64_t handle) {
  char text[32];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(handle));
  return text;
}

TEST_F(ExtensionDrawings, ReadingAndWritingAgainKeepsEveryDigest) {
  const CanonicalContent base = Content("base.dxf");
  ASSERT_EQ(base.entities.size(), 8u) << "the walls and doors layers hold eight entities";
  // Signed once with a fixed sign time; each rewritten file below is compared with this one, and
  // the fixed time lets encodings be compared byte for byte.
  const ContentExtension signedExtension = MakeExtension(base, kRecord, 1700000000);

  // Our own writer, and ezdxf reading what our writer wrote.
  {
    AcDbDatabase db;
    ASSERT_EQ(db.readDxfFile(file("base.dxf")), Acad::eOk);
    ASSERT_EQ(db.saveAs(file("ours.dxf")), Acad::eOk);
  }
  ASSERT_EQ(Shell("/usr/bin/python3 -c 'import ezdxf, sys; ezdxf.readfile(sys.argv[1]).saveas(sys.argv[2])' " +
                file("ours.dxf") + " " + file("ours-ezdxf.dxf")),
            0);

  // roundtrip.dxf is written by ezdxf from the drawing script, ours.dxf by our own writer, and
  // ours-ezdxf.dxf by ezdxf from ours.dxf.
  for (const char* name : {"roundtrip.dxf", "ours.dxf", "ours-ezdxf.dxf"}) {
    SCOPED_TRACE(name);
    const CanonicalContent again = Content(name);
    const ExtensionComparison comparison = CompareExtension(signedExtension, again, kRecord);
    EXPECT_TRUE(comparison.intact());
    EXPECT_TRUE(comparison.entities.empty());
    // Stronger than the comparison: signing the reread drawing gives byte-identical encoded bytes,
    // so every group hash and digest matches, not only the verdict.
    EXPECT_EQ(EncodeExtension(MakeExtension(again, kRecord, 1700000000)), EncodeExtension(signedExtension));
  }
}

// Two lower-case digits per byte, high nibble first (byte 0xA7 gives "a7"), the form the reference
// script prints digests in.
std::string HexOf(const Sha256& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// Always 16 zero-padded lower-case digits, so 0xBEEF prints as "000000000000beef".
std::string HexOf(std::uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The format page is enough to compute the value-group hashes and the content digest: an
// implementation written from it alone (integrity/testing/extension_reference.py) agrees with
// this one.
TEST_F(ExtensionDrawings, GroupHashesAndContentDigestAgreeWithAnImplementationOfTheFormatPage) {
  const std::string cmd = "/usr/bin/python3 " + SourceDir() + "/integrity/testing/extension_reference.py " +
                          file("simple.dxf") + " WALLS";
  // The script's whole output is read through a pipe; pclose gives its exit status, and a nonzero
  // one fails the test with the output shown.
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0) << out;

  AcDbDatabase db;
  ASSERT_EQ(db.readDxfFile(file("simple.dxf")), Acad::eOk) << db.lastError();
  // Only WALLS is protected, the same layer the script is given.
  const CanonicalContent content = BuildCanonicalContent(&db, {u"WALLS"}, 0);
  std::istringstream lines(out);
  std::size_t compared = 0;
  bool contentCompared = false;
  // Each line is either "content" and the content digest, or a handle, its check hash and the nine
  // group hashes in ValueGroup order.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string handle;
    words >> handle;
    SCOPED_TRACE(line);
    if (handle == "content") {
      std::string digest;
      words >> digest;
      EXPECT_EQ(HexOf(content.content), digest);
      contentCompared = true;
      continue;
    }
    const auto found = std::find_if(content.entities.begin(), content.entities.end(),
                                    [&](const CoveredEntity& e) { return Hex(e.handle) == handle; });
    // ASSERT stops here when the script names an entity the build did not cover.
    ASSERT_NE(found, content.entities.end());
    std::string check;
    words >> check;
    EXPECT_EQ(HexOf(found->check), check);
    for (std::size_t g = 0; g < kValueGroupCount; ++g) {
      std::string hash;
      words >> hash;
      EXPECT_EQ(HexOf(found->groups[g]), hash) << ValueGroupName(g);
    }
    ++compared;
  }
  // Together with the lookup above, an equal count shows the script listed as many entities as the
  // build covered.
  EXPECT_EQ(compared, content.entities.size()) << "a line, a polyline, a text and a circle with extended data:\n"
                                               << out;
  EXPECT_TRUE(contentCompared) << out;
}

// Each line of edits.txt gives a file name, the handle, change kind, part, value group and group
// code that edit should be reported with; "-" skips that check.
TEST_F(ExtensionDrawings, EachEditNamesItsEntityPartAndValues) {
  const ContentExtension signedExtension = MakeExtension(Content("base.dxf"), kRecord, 1700000000);
  std::ifstream edits(file("edits.txt"));
  std::string line;
  int seen = 0;
  while (std::getline(edits, line)) {
    std::istringstream words(line);
    std::string name, handle, kind, part, group, code;
    words >> name >> handle >> kind >> part >> group >> code;
    SCOPED_TRACE(name);
    ++seen;
    AcDbDatabase db;
    ASSERT_EQ(db.readDxfFile(file(name + ".dxf")), Acad::eOk) << db.lastError();
    const ExtensionComparison comparison =
        CompareExtension(signedExtension, BuildCanonicalContent(&db, kProtected, 0), kRecord);
    // An edit of kind "none" must leave every digest as signed.
    if (kind == "none") {
      EXPECT_TRUE(comparison.intact());
      continue;
    }
    EXPECT_FALSE(comparison.intact());
    EXPECT_FALSE(comparison.recordChanged);
    // Edits to the context (layer records, styles, line types) change only the context digest and
    // name no entity.
    if (kind == "context") {
      EXPECT_TRUE(comparison.contextChanged);
      EXPECT_TRUE(comparison.entities.empty());
      continue;
    }
    EXPECT_FALSE(comparison.contextChanged);
    EXPECT_TRUE(comparison.contentChanged);
    // ASSERT because the lines below read the first change; exactly one entity must be named.
    ASSERT_EQ(comparison.entities.size(), 1u);
    const EntityChange& change = comparison.entities.front();
    EXPECT_EQ(Hex(change.handle), handle);
    EXPECT_EQ(ChangeKindName(change.kind), kind);
    if (part != "-") {
      EXPECT_EQ(change.parts, std::vector<std::string>{part});
    }
    if (group == "-") continue;
    // Only the edited group changed, and the entity holds the edited code in it today.
    ASSERT_EQ(change.groups.size(), 1u);
    EXPECT_EQ(ValueGroupName(change.groups[0].group), group);
    if (code == "-") continue;
    AcDbObjectId id;
    // The changed entity is opened in the edited drawing, since GroupCodesOf reports the codes an
    // entity holds today.
    ASSERT_EQ(db.getAcDbObjectId(id, false, AcDbHandle(change.handle)), Acad::eOk);
    AcDbObjectPointer<AcDbEntity> entity(id, AcDb::kForRead);
    ASSERT_TRUE(entity);
    // The codes of the one group the comparison reported, indexed by its ValueGroup number.
    const std::vector<int> codes = GroupCodesOf(*entity.get())[change.groups[0].group];
    EXPECT_NE(std::find(codes.begin(), codes.end(), std::stoi(code)), codes.end()) << "code " << code;
  }
  EXPECT_GT(seen, 0) << "edits.txt lists the edits";
}

// The content digest of a drawing of one entity made of `record`.
Sha256 PartsOf(const std::string& record) {
  // A drawing built from one record's text, with WALLS as its layer.
  testing::TestDrawing drawing(record, {u"WALLS"});
  EXPECT_TRUE(drawing.loaded()) << drawing.error();
  const CanonicalContent content = BuildCanonicalContent(drawing.db(), {u"WALLS"}, 0);
  // Each record must give exactly one covered entity, else the digest compared would cover
  // something else.
  EXPECT_EQ(content.entities.size(), 1u);
  return content.content;
}

// Each case pairs two spellings of one line or text; same says whether their content digests must
// be equal.
TEST(ExtensionCanonicalForm, ValuesDxfReadsTheSameWrittenOrLeftOutCountTheSame) {
  using testing::Entity;
  using Tags = std::initializer_list<std::pair<int, std::string>>;
  struct Case {
    const char* what;
    std::string written, leftOut;
    bool same;
  };
  const Case cases[] = {
      {"zero z", Entity("LINE", "2A", "WALLS", 256, Tags{{100, "AcDbLine"}, {10, "1"}, {20, "2"}, {30, "0.0"},
                                                         {11, "3"}, {21, "4"}, {31, "0"}}),
       Entity("LINE", "2A", "WALLS", 256, Tags{{100, "AcDbLine"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}}), true},
      {"colour, line type, weight by layer",
       Entity("LINE", "2A", "WALLS", 256, Tags{{62, "256"}, {6, "ByLayer"}, {370, "-1"}, {100, "AcDbLine"}, {10, "1"},
                                                {20, "2"}, {11, "3"}, {21, "4"}}),
       Entity("LINE", "2A", "WALLS", 256, Tags{{100, "AcDbLine"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}}), true},
      {"numbers spelt otherwise",
       Entity("LINE", "2A", "WALLS", 256, Tags{{100, "AcDbLine"}, {10, "1.50"}, {20, "2e3"}, {11, "3"}, {21, "4"}}),
       Entity("LINE", "2A", "WALLS", 256, Tags{{100, "AcDbLine"}, {10, "1.5"}, {20, "2000"}, {11, "3.0"}, {21, "4"}}),
       true},
      {"a z that is not zero",
       Entity("LINE", "2A", "WALLS", 256,
              Tags{{100, "AcDbLine"}, {10, "1"}, {20, "2"}, {30, "5"}, {11, "3"}, {21, "4"}}),
       Entity("LINE", "2A", "WALLS", 256, Tags{{100, "AcDbLine"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}}), false},
      {"a seventh digit",
       Entity("LINE", "2A", "WALLS", 256, Tags{{100, "AcDbLine"}, {10, "6000.001"}, {20, "2"}, {11, "3"}, {21, "4"}}),
       Entity("LINE", "2A", "WALLS", 256, Tags{{100, "AcDbLine"}, {10, "6000"}, {20, "2"}, {11, "3"}, {21, "4"}}),
       false},
      {"a colour given",
       Entity("LINE", "2A", "WALLS", 1, Tags{{100, "AcDbLine"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}}),
       Entity("LINE", "2A", "WALLS", 256, Tags{{100, "AcDbLine"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}}), false},
      {"a character outside the code page",
       Entity("TEXT", "2A", "WALLS", 256, Tags{{100, "AcDbText"}, {1, "\\U+2460"}}),
       Entity("TEXT", "2A", "WALLS", 256, Tags{{100, "AcDbText"}, {1, "\\U+2461"}}), false},
  };
  // Each spelling is built in a drawing of its own, so only the two content digests are compared.
  for (const Case& c : cases)
    EXPECT_EQ(PartsOf(c.written) == PartsOf(c.leftOut), c.same) << c.what;
}

// A negative sign time checks that the signed value survives; the second entity's empty braces
// give nine zero group hashes, and the third has a handle of 48 set bits.
TEST(ExtensionFormat, ReadsBackWhatItWrites) {
  ContentExtension extension;
  extension.signTime = -5;
  extension.record[0] = 1;
  extension.context[1] = 2;
  extension.picture[2] = 3;
  extension.content[31] = 4;
  extension.entities = {{0x2A, 0xBEEF, {1, 2, 3, 4, 5, 6, 7, 8, 0xFF}},
                        {0x2B, 0, {}},
                        {0xFFFFFFFFFFFFull, 0xFFFF, {9, 8, 7, 6, 5, 4, 3, 2, 1}}};
  const std::vector<std::uint8_t> bytes = EncodeExtension(extension);
  const std::optional<ContentExtension> back = DecodeExtension(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->signTime, -5);
  EXPECT_EQ(back->record, extension.record);
  EXPECT_EQ(back->context, extension.context);
  EXPECT_EQ(back->picture, extension.picture);
  EXPECT_EQ(back->content, extension.content);
  ASSERT_EQ(back->entities.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back->entities[i].handle, extension.entities[i].handle);
    EXPECT_EQ(back->entities[i].check, extension.entities[i].check);
    EXPECT_EQ(back->entities[i].groups, extension.entities[i].groups);
  }
}

TEST(ExtensionFormat, EntitiesWithNearbyHandlesTakeTwelveBytesEach) {
  ContentExtension extension;
  // Handles 3 apart from 0x100 give 334 entities, so the table adds 12 * 334 + 1 = 4009 bytes to
  // the empty encoding.
  for (std::uint64_t h = 0x100; h < 0x100 + 1000; h += 3) extension.entities.push_back({h, 0, {}});
  // The size of an extension with no entities, subtracted so the checks measure only the entity
  // table.
  const std::size_t head = EncodeExtension(ContentExtension{}).size();
  EXPECT_LE(head, 8192u);
  EXPECT_EQ(EncodeExtension(extension).size() - head, 12 * extension.entities.size() + 1);
  // Handles up to 2^35 apart still fit in 16 bytes an entity.
  ContentExtension far;
  // The two handles are 2^35 - 1 apart, the widest gap the comment above allows.
  far.entities = {{1, 0, {}}, {1 + (1ull << 35) - 1, 0, {}}};
  EXPECT_LE(EncodeExtension(far).size() - head, 2 * 16u);
}

TEST(ExtensionFormat, RefusesDamagedBytes) {
  ContentExtension extension;
  extension.entities = {{0x10, 1, {2, 3, 4}}, {0x11, 5, {6, 7, 8}}};
  // Every case below is made from these bytes of two entities; only the untouched copy may decode.
  const std::vector<std::uint8_t> good = EncodeExtension(extension);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut in the table", std::vector<std::uint8_t>(good.begin(), good.end() - 3)});
  cases.push_back({"cut in the head", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)});
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  cases.push_back({"bytes after the table", longer});
  std::vector<std::uint8_t> magic = good;
  magic[0] = 'X';
  cases.push_back({"another magic", magic});
  std::vector<std::uint8_t> version = good;
  version[8] = 1;
  cases.push_back({"another format version", version});
  std::vector<std::uint8_t> count = good;
  count[8 + 4 + 8 + 128] = 0xFF;
  count[8 + 4 + 8 + 128 + 3] = 0x7F;
  cases.push_back({"a count the bytes cannot hold", count});
  std::vector<std::uint8_t> repeated = good;
  repeated[8 + 4 + 8 + 128 + 4 + 12] = 0;  // the second handle's delta
  cases.push_back({"a handle given twice", repeated});
  // DecodeExtension returns an optional, so each damaged copy must give an empty one.
  for (const Case& c : cases) EXPECT_FALSE(DecodeExtension(c.bytes)) << c.what;
  EXPECT_TRUE(DecodeExtension(good));
}

TEST(ExtensionFormat, RecordDigestIgnoresTheVerificationFlag) {
  // Zeroed record bytes of the same size as kRecord; each check then differs from the first digest
  // in one byte alone.
  std::vector<std::uint8_t> record(73736, 0);
  const Sha256 before = RecordDigest(record);
  record[73728] = 1;
  EXPECT_EQ(RecordDigest(record), before);
  record[8960] = 1;  // the signing time
  EXPECT_NE(RecordDigest(record), before);
}

}  // namespace
}  // namespace integrity
