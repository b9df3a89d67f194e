// The content text from a drawing to its digest: known answers, the text of every class of the
// table, the three rules, and what collecting leaves out.
#include "integrity/protected_content.h"

#include <gtest/gtest.h>

#include "host/db/object.h"
#include "host/runtime/frontend.h"
#include "host/runtime/scripted_frontend.h"
#include "integrity/database_rector.h"
#include "integrity/entity_ids.h"
#include "integrity/testing/drawing_fixture.h"
#include "platform/os/codepage.h"

namespace integrity {
namespace {

using testing::Entity;
using testing::TestDrawing;
using Tags = std::initializer_list<std::pair<int, std::string>>;

// Collects the entities on `layers` from the fixture's database and writes their content text
// under `version`. By default it uses the current version with a null reader, which is what the
// entity-rule tests need.
std::string Build(TestDrawing& d, std::vector<std::u16string> layers, std::u16string_view version = kCurrentContentVersion,
                  ModifiedListReader reader = nullptr) {
  return BuildContentText(d.db(), layers, version, reader);
}

// Writes two lowercase hex digits per byte, high half first, so a byte 0x19 gives "19". The 40
// digits expected below therefore stand for a 20-byte digest.
std::string Hex(const ContentDigest& digest) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

class ContentTest : public ::testing::Test {
 protected:
  // Texts are written in the ANSI code page, so fixing it to GBK makes the TEXT case expect the
  // bytes of gbkHello rather than the bytes stored in its tag.
  void SetUp() override { platform::SetAnsiCodePage("GBK"); }
  // ui is declared before scope, so it is built before scope installs it as the host frontend and
  // is destroyed after scope at teardown. Each test's alerts and command-line messages collect in
  // ui.
  ScriptedFrontend ui;
  ScopedHostFrontend scope{ui};
};

// Builds a LINE from (x1,y1,0) to (x2,y2,0). Coordinates go in as DXF text, so a test can give a
// value such as "1234567.4" exactly as the drawing stores it.
std::string Line(const char* handle, const char* layer, int colour, const char* x1, const char* y1, const char* x2,
                 const char* y2) {
  return Entity("LINE", handle, layer, colour,
                {{100, "AcDbLine"}, {10, x1}, {20, y1}, {30, "0"}, {11, x2}, {21, y2}, {31, "0"}});
}

TEST_F(ContentTest, LineKnownAnswerAndItsDigest) {
  TestDrawing d(Line("2A", "Walls", 7, "0", "0", "10", "5"), {u"Walls"});
  ASSERT_TRUE(d.loaded()) << d.error();
  std::string text = Build(d, {u"Walls"});
  // The entity section comes first, then the handle section. It reads 0, 0, 10, 5 (start and end x
  // and y, no z), then colour 7, then 42, which is handle 2A in decimal.
  EXPECT_EQ(text, "00105742");
  // The digest is taken over exactly the text checked above, so a change to any value the text
  // holds changes these digits.
  EXPECT_EQ(Hex(DigestContent(text)), "19be3d47ec1ab6fa0edbb10cd8520ed1c4e7cd73");
}

TEST_F(ContentTest, LargeCoordinatesUseSixSignificantDigits) {
  TestDrawing d(Line("2A", "Walls", 7, "1234567.0", "0", "1234567.4", "0") +
                    Line("2B", "Walls", 7, "1234567.4", "0", "1234567.0", "0"),
                {u"Walls"});
  ASSERT_TRUE(d.loaded()) << d.error();
  // 1234567.0 and 1234567.4 both round to 1.23457e+006 at six significant digits, so each line and
  // its reverse write the same entity text. Only the handle section 4243 at the end tells the two
  // records apart.
  EXPECT_EQ(Build(d, {u"Walls"}), "1.23457e+00601.23457e+00607" "1.23457e+00601.23457e+00607" "4243")
      << "coordinates that agree in six digits give the same text";
}

struct ClassCase {
  const char* what;
  std::string entities;  // handle 2A first
  std::string text;      // the content text under the current rule
};

// One entity of each kind (handle 2A, layer P); the handle section is "42" in every case.
std::vector<ClassCase> ClassCases() {
  const std::string gbkHello = "\xC4\xE3\xBA\xC3";  // 你好 in GBK
  // In the arc case 0.523599 and 5.23599 are 30° and 300° in radians, 4.71239 is their difference
  // (270°), and 14.1372 is that times the radius 3. Entities given colour 256 get no 62 group from
  // Entity, yet still write 256.
  return {
      {"line", Line("2A", "P", 7, "0", "0", "10", "5"), "00105742"},
      {"circle", Entity("CIRCLE", "2A", "P", 1, Tags{{100, "AcDbCircle"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "2.5"}}),
       "2.5120000115.70851" "42"},
      {"arc",
       Entity("ARC", "2A", "P", 256,
              Tags{{100, "AcDbCircle"}, {10, "5"}, {20, "5"}, {30, "0"}, {40, "3"}, {100, "AcDbArc"}, {50, "30"}, {51, "300"}}),
       "550" "3" "0.523599" "5.23599" "4.71239" "14.1372" "0" "001" "256" "42"},
      {"ellipse writes its colour twice",
       Entity("ELLIPSE", "2A", "P", 3,
              Tags{{100, "AcDbEllipse"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "4"}, {21, "0"}, {31, "0"}, {210, "0"},
                   {220, "0"}, {230, "1"}, {40, "0.5"}, {41, "0.5"}, {42, "6.0"}}),
       "000" "020" "001" "0.5" "0.266647" "3" "3" "42"},
      {"lightweight polyline with constant width",
       Entity("LWPOLYLINE", "2A", "P", 256,
              Tags{{100, "AcDbPolyline"}, {90, "3"}, {70, "0"}, {43, "0.25"}, {10, "0"}, {20, "0"}, {42, "0.5"}, {10, "5"},
                   {20, "0"}, {10, "5"}, {20, "5"}, {42, "-1"}}),
       "000.5" "500" "55-1" "256" "0.25" "42"},
      {"lightweight polyline without constant width",
       Entity("LWPOLYLINE", "2A", "P", 2,
              Tags{{100, "AcDbPolyline"}, {90, "2"}, {70, "0"}, {10, "0"}, {20, "0"}, {40, "0.1"}, {41, "0.2"}, {10, "3"},
                   {20, "3"}}),
       "000" "330" "2" "0" "42"},
      {"2D polyline vertices with their colours",
       Entity("POLYLINE", "2A", "P", 5, Tags{{66, "1"}, {100, "AcDb2dPolyline"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}}) +
           Entity("VERTEX", "2B", "P", 2,
                  Tags{{100, "AcDbVertex"}, {100, "AcDb2dVertex"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}}) +
           Entity("VERTEX", "2C", "P", 256,
                  Tags{{100, "AcDbVertex"}, {100, "AcDb2dVertex"}, {10, "1"}, {20, "1"}, {30, "0"}, {70, "0"}}) +
           Entity("SEQEND", "2D", "P", 256, Tags{}),
       "000" "2" "110" "256" "42"},
      {"3D polyline",
       Entity("POLYLINE", "2A", "P", 256, Tags{{66, "1"}, {100, "AcDb3dPolyline"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "8"}}) +
           Entity("VERTEX", "2B", "P", 256,
                  Tags{{100, "AcDbVertex"}, {100, "AcDb3dPolylineVertex"}, {10, "1"}, {20, "2"}, {30, "3"}, {70, "32"}}) +
           Entity("SEQEND", "2C", "P", 256, Tags{}),
       "123" "256" "42"},
      {"point",
       Entity("POINT", "2A", "P", 256, Tags{{100, "AcDbPoint"}, {10, "3"}, {20, "4"}, {30, "5"}, {39, "1"}}),
       "345" "1" "001" "0" "256" "42"},
      {"text in the ANSI code page",
       Entity("TEXT", "2A", "P", 256,
              Tags{{100, "AcDbText"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2.5"}, {1, "Hi \xE4\xBD\xA0\xE5\xA5\xBD"},
                   {41, "0.8"}, {72, "1"}, {11, "2"}, {21, "1"}, {31, "0"}, {100, "AcDbText"}}),
       "Hi " + gbkHello + "110" "210" "001" "2.5" "0.8" "256" "42"},
      {"mtext",
       Entity("MTEXT", "2A", "P", 256,
              Tags{{100, "AcDbMText"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "1.5"}, {41, "20"}, {3, "abc"}, {1, "def"},
                   {11, "1"}, {21, "0"}, {31, "0"}}),
       "120" "100" "20" "1.5" "256" "abcdef" "42"},
      {"solid",
       Entity("SOLID", "2A", "P", 256,
              Tags{{100, "AcDbTrace"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "1"},
                   {32, "0"}, {13, "1"}, {23, "1"}, {33, "0"}, {39, "2"}}),
       "001" "2" "256" "42"},
      {"trace",
       Entity("TRACE", "2A", "P", 256,
              Tags{{100, "AcDbTrace"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "1"},
                   {32, "0"}, {13, "1"}, {23, "1"}, {33, "0"}, {39, "2"}}),
       "2" "001" "256" "42"},
      {"ray", Entity("RAY", "2A", "P", 256, Tags{{100, "AcDbRay"}, {10, "1"}, {20, "2"}, {30, "3"}, {11, "1"}, {21, "0"}, {31, "0"}}),
       "123" "256" "42"},
      {"xline",
       Entity("XLINE", "2A", "P", 256, Tags{{100, "AcDbXline"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "0"}, {21, "1"}, {31, "0"}}),
       "000" "010" "010" "256" "42"},
      {"mline writes no colour",
       Entity("MLINE", "2A", "P", 5,
              Tags{{100, "AcDbMline"}, {2, "STANDARD"}, {40, "2"}, {70, "0"}, {71, "1"}, {72, "0"}, {73, "2"}, {10, "0"},
                   {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}}),
       "2" "001" "42"},
      {"shape",
       Entity("SHAPE", "2A", "P", 256,
              Tags{{100, "AcDbShape"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "2"}, {2, "BOX"}}),
       "110" "2" "BOX" "0" "1" "0" "0" "001" "1" "0" "256" "42"},
      {"hatch: edges of edge loops, nothing for polyline loops",
       Entity("HATCH", "2A", "P", 4,
              Tags{{100, "AcDbHatch"}, {10, "0"}, {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {2, "ANSI31"},
                   {70, "0"}, {71, "0"}, {91, "2"},
                   {92, "2"}, {72, "0"}, {73, "1"}, {93, "3"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "0"}, {10, "10"}, {20, "10"}, {97, "0"},
                   {92, "1"}, {93, "4"},
                   {72, "1"}, {10, "20"}, {20, "20"}, {11, "30"}, {21, "20"},
                   {72, "2"}, {10, "30"}, {20, "25"}, {40, "5"}, {50, "-90"}, {51, "90"}, {73, "1"},
                   {72, "3"}, {10, "25"}, {20, "30"}, {11, "5"}, {21, "0"}, {40, "0.5"}, {50, "0"}, {51, "180"}, {73, "1"},
                   {72, "4"}, {94, "2"}, {73, "0"}, {74, "0"}, {95, "3"}, {96, "3"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"},
                   {40, "1"}, {40, "1"}, {10, "20"}, {20, "30"}, {10, "18"}, {20, "25"}, {10, "20"}, {20, "20"},
                   {97, "0"},
                   {75, "0"}, {76, "1"}, {52, "45"}, {41, "2"}, {77, "0"}, {78, "0"}, {98, "0"}}),
       "0.785398" "2" "001" "4" "20203020" "5" "3025" "2530" "-0" "2.5" "0" "3.14159" "42"},
      {"spline writes nothing", Entity("SPLINE", "2A", "P", 3, Tags{{100, "AcDbSpline"}, {70, "8"}, {71, "3"}}), "42"},
      {"3D face writes nothing",
       Entity("3DFACE", "2A", "P", 3, Tags{{100, "AcDbFace"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}}),
       "42"},
      {"an unknown class still gives its handle", Entity("SEALTEST_THING", "2A", "P", 3, Tags{{100, "AcDbThing"}, {10, "1"}}),
       "42"},
  };
}

TEST_F(ContentTest, EveryClassWritesItsValuesInOrder) {
  // Each case loads its own drawing with only layer P, so the handle 2A that every case reuses
  // never collides. The case's `what` labels any failure.
  for (const ClassCase& c : ClassCases()) {
    TestDrawing d(c.entities, {u"P"});
    ASSERT_TRUE(d.loaded()) << c.what << ": " << d.error();
    EXPECT_EQ(Build(d, {u"P"}), c.text) << c.what;
  }
}

// Signing collects the entities first and writes the collected list (GetProtectedContent);
// verification writes each entity as it is collected. Both must give the same text, for all
// classes at once, over two layers one of them named twice, by both entity rules.
TEST_F(ContentTest, WritingWhileCollectingGivesTheTextOfCollectingThenWriting) {
  std::string entities;
  for (const ClassCase& c : ClassCases()) entities += c.entities;
  // The cases reuse handles: number every record afresh, and put every other one on Q.
  std::string renumbered;
  // Each record gets the next hex number as its handle: the first 100, the second 101, and so on.
  int next = 0x100;
  for (std::size_t at = 0;;) {
    // Entity pads the handle group code as "  5", while the tags are written with unpadded codes.
    // So this pattern matches only the handle line of each record.
    std::size_t hit = entities.find("\n  5\n", at);
    // Copies the text up to the match, or everything that is left once no match remains.
    renumbered += entities.substr(at, hit == std::string::npos ? std::string::npos : hit - at);
    if (hit == std::string::npos) break;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", next++);
    renumbered += std::string("\n  5\n") + hex + "\n";
    // hit + 5 is the first character of the old handle, so the search resumes on the line after
    // the old handle's value.
    at = entities.find('\n', hit + 5) + 1;
  }
  // Only layer lines look like "\n  8\nP\n", since tag codes are unpadded. The second, fourth and
  // every later odd-counted one gets its P turned into Q. VERTEX and SEQEND records count too, so
  // a polyline's sub-records can land on a different layer from their parent.
  for (std::size_t at = 0, k = 0; (at = renumbered.find("\n  8\nP\n", at)) != std::string::npos; at += 7, ++k)
    if (k % 2) renumbered.replace(at + 5, 1, "Q");
  TestDrawing d(renumbered, {u"P", u"Q"});
  ASSERT_TRUE(d.loaded()) << d.error();
  // Q comes first and is named twice, so both paths must keep the list order and collect Q's
  // entities twice.
  const std::vector<std::u16string> layers = {u"Q", u"P", u"Q"};
  for (std::u16string_view version : {kCurrentContentVersion, kEndpointsContentVersion}) {
    // The collection below passes true and so records handles in the origin list. Clearing first
    // starts each round from an empty list.
    CDwgDatabaseUtil::ClearOriginList();
    AcDbObjectIdArray ids = CDwgDatabaseUtil::GetProtectedEntityIds(d.db(), layers, true);
    ContentStream twoSteps;
    // The two-step path writes the already collected ids under the same entity rule that Build
    // uses for `version`.
    const bool wrote = version == kCurrentContentVersion ? GetProtectedContent(ids, twoSteps)
                                                         : GetProtectedContentEndpoints(ids, twoSteps);
    ASSERT_TRUE(wrote);
    // Requiring more than twenty ids keeps the equality below from passing on an almost empty
    // collection.
    ASSERT_GT(ids.size(), 20u);
    EXPECT_EQ(Build(d, layers, version), std::string(twoSteps.ContentText()))
        << std::string(version.begin(), version.end());
  }
}

TEST_F(ContentTest, LightweightPolylineDiffersBetweenTheTwoEntityRules) {
  TestDrawing d(Entity("LWPOLYLINE", "2A", "P", 256,
                       Tags{{100, "AcDbPolyline"}, {90, "3"}, {70, "1"}, {38, "7"}, {10, "0"}, {20, "0"}, {42, "0.5"},
                            {10, "5"}, {20, "0"}, {10, "5"}, {20, "5"}}),
                {u"P"});
  ASSERT_TRUE(d.loaded()) << d.error();
  // Under v1.3.1 every vertex is written with its bulge: 0 0 0.5, 5 0 0, 5 5 0. Then come colour
  // 256 and a constant width of 0, since there is no 43 group. The elevation 7 is not written.
  EXPECT_EQ(Build(d, {u"P"}, u"v1.3.1"), "000.5" "500" "550" "256" "0" "42");
  // Under v1.3 only the start and end points are written. Flag 70 = 1 closes the polyline, so its
  // end is (0,0) again, giving "00" "00".
  EXPECT_EQ(Build(d, {u"P"}, u"v1.3"), "00" "00" "256" "42") << "a closed polyline ends where it starts";
}

TEST_F(ContentTest, VersionTextsAreComparedExactly) {
  TestDrawing d(Line("2A", "P", 7, "0", "0", "10", "5"), {u"P"});
  ASSERT_TRUE(d.loaded()) << d.error();
  // This reader yields no modified list, so a version that is not one of the two exact texts gives
  // only the handle section.
  ModifiedListReader none = [] { return std::nullopt; };
  struct Case {
    std::u16string version;
    std::string text;
  };
  // An upper-case V, a trailing space or an empty text is enough to leave the entity rule: each of
  // those gives just "42".
  const Case cases[] = {
      {u"v1.3.1", "00105742"}, {u"v1.3", "00105742"}, {u"V1.3.1", "42"}, {u"v1.3.1 ", "42"}, {u"", "42"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Build(d, {u"P"}, c.version, none), c.text)
        << "version \"" << std::string(c.version.begin(), c.version.end()) << "\"";
  }
}

TEST_F(ContentTest, ChangeRuleWritesOriginHandlesThenModifiedEntries) {
  TestDrawing d(Line("2A", "P", 7, "0", "0", "10", "5") + Line("2B", "P", 7, "0", "0", "1", "1"), {u"P"});
  ASSERT_TRUE(d.loaded()) << d.error();
  struct Case {
    const char* what;
    std::vector<std::u16string> layers;
    std::optional<std::u16string> list;
    std::string text;
  };
  // Handles come first (4243), then one M-suffixed number per entry. "5,0,a" gives 5,
  // "4294967295,1,b" gives -1 (its first field is 2^32−1), and "short" adds nothing. With no
  // layers and no list or an empty list, the text is "empty".
  const Case cases[] = {
      {"handles and entries", {u"P"}, u"5,0,a:4294967295,1,b:short", "4243" "5M" "-1M"},
      {"no list", {u"P"}, std::nullopt, "4243"},
      {"entries alone", {}, u"7,0,x", "7M"},
      {"nothing at all", {}, std::nullopt, "empty"},
      {"an empty list", {}, u"", "empty"},
  };
  for (const Case& c : cases) {
    // The reader captures c by reference and is called inside Build, while c is still in scope.
    ModifiedListReader reader = [&] { return c.list; };
    // The empty version text selects the change rule, so entities contribute only their handles
    // and no entity values.
    EXPECT_EQ(Build(d, c.layers, u"", reader), c.text) << c.what;
  }
}

TEST_F(ContentTest, CollectionOrderFollowsTheLayerListAndRepeats) {
  TestDrawing d(Line("2A", "A", 1, "0", "0", "0", "0") + Line("2B", "B", 2, "0", "0", "0", "0") +
                    Line("2C", "a", 3, "0", "0", "0", "0"),
                {u"A", u"B"});
  ASSERT_TRUE(d.loaded()) << d.error();
  struct Case {
    const char* what;
    std::vector<std::u16string> layers;
    std::string text;
  };
  // Layer B gives 2B (0,0,0,0 with colour 2). Layer A then gives 2A (colour 1) and 2C, whose layer
  // "a" matches A. The handle section follows the same collection order: 43, 42, 44.
  const Case cases[] = {
      {"layer order, model-space order inside a layer, names without regard to ASCII case",
       {u"B", u"A"}, "00002" "00001" "00003" "43" "42" "44"},
      {"a layer named twice is collected twice", {u"B", u"B"}, "00002" "00002" "43" "43"},
      {"no layer", {}, "empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(d, c.layers), c.text) << c.what;
}

TEST_F(ContentTest, RasterImagesAndTrackingEntitiesAreNotCollected) {
  const std::string image = Entity("IMAGE", "2B", "P", 256,
                                   Tags{{100, "AcDbRasterImage"}, {90, "0"}, {10, "50"}, {20, "50"}, {30, "0"}, {11, "2"},
                                        {21, "0"}, {31, "0"}, {12, "0"}, {22, "2"}, {32, "0"}, {13, "4"}, {23, "2"}});
  // The IMAGE on P is skipped, so the text equals that of the line alone. With only the image, the
  // collection is as empty as with no layer at all.
  TestDrawing withImage(Line("2A", "P", 7, "0", "0", "10", "5") + image, {u"P"});
  ASSERT_TRUE(withImage.loaded()) << withImage.error();
  EXPECT_EQ(Build(withImage, {u"P"}), "00105742");
  TestDrawing onlyImage(image, {u"P"});
  ASSERT_TRUE(onlyImage.loaded()) << onlyImage.error();
  EXPECT_EQ(Build(onlyImage, {u"P"}), "empty");
}

TEST_F(ContentTest, MissingLayerAlertsAndTheOtherLayersStillCount) {
  TestDrawing d(Line("2A", "P", 7, "0", "0", "10", "5"), {u"P"});
  ASSERT_TRUE(d.loaded()) << d.error();
  // The unknown layer raises an alert, and P is still collected after it.
  EXPECT_EQ(Build(d, {u"Gone", u"P"}), "00105742");
  // Alerts are checked after the first Build only, so exactly one alert comes from the one missing
  // layer. The second Build's alert is not examined.
  EXPECT_EQ(ui.alerts(), std::vector<std::u16string>{u"签章图层不存在!"});
  EXPECT_EQ(Build(d, {u"Gone"}), "empty");
}

TEST_F(ContentTest, OriginListHoldsTheCollectedHandlesOnlyWhenAsked) {
  TestDrawing d(Line("2A", "P", 7, "0", "0", "10", "5") + Line("2B", "Q", 7, "0", "0", "1", "1"), {u"P", u"Q"});
  ASSERT_TRUE(d.loaded()) << d.error();
  CDwgDatabaseUtil::ClearOriginList();
  // With no layer name every entity is collected (both lines). Passing false leaves the origin
  // list untouched.
  EXPECT_EQ(CDwgDatabaseUtil::GetAllEntityIds(nullptr, d.db(), false).size(), 2u);
  EXPECT_TRUE(UserDatabaseRector().OriginList().empty());
  // Passing true with layer Q records only 2B, under the name "Original".
  CDwgDatabaseUtil::GetAllEntityIds(u"Q", d.db(), true);
  ASSERT_EQ(UserDatabaseRector().OriginList().size(), 1u);
  EXPECT_EQ(UserDatabaseRector().OriginList()[0].GetHandle(), 0x2Bu);
  EXPECT_EQ(UserDatabaseRector().OriginList()[0].GetName(), u"Original");
}

TEST_F(ContentTest, ErasedEntitiesAreLeftOut) {
  TestDrawing d(Line("2A", "P", 7, "0", "0", "10", "5") + Line("2B", "P", 7, "0", "0", "1", "1"), {u"P"});
  ASSERT_TRUE(d.loaded()) << d.error();
  AcDbObjectId id;
  ASSERT_EQ(d.db()->getAcDbObjectId(id, false, AcDbHandle(0x2B)), Acad::eOk);
  AcDbObject* obj = nullptr;
  ASSERT_EQ(acdbOpenObject(obj, id, AcDb::kForWrite), Acad::eOk);
  // The erased 2B stays in the database but is left out of the collection.
  obj->erase();
  obj->close();
  EXPECT_EQ(Build(d, {u"P"}), "00105742");
}

TEST_F(ContentTest, EntityThatCannotBeOpenedIsReportedAndLeftOut) {
  TestDrawing d(Line("2A", "P", 7, "0", "0", "10", "5") + Line("2B", "P", 7, "0", "0", "1", "1"), {u"P"});
  ASSERT_TRUE(d.loaded()) << d.error();
  AcDbObjectId id;
  ASSERT_EQ(d.db()->getAcDbObjectId(id, false, AcDbHandle(0x2B)), Acad::eOk);
  AcDbObject* busy = nullptr;
  // Holding 2B open for write makes the collector's own open of it fail. It stays open until after
  // Build.
  ASSERT_EQ(acdbOpenObject(busy, id, AcDb::kForWrite), Acad::eOk);
  EXPECT_EQ(Build(d, {u"P"}), "00105742");
  busy->close();
  // The failure is reported on the command line, not as an alert, and the content still holds 2A.
  EXPECT_NE(ui.commandLineText().find(u"\nCDwgDatabaseUtil::GetAllEntityIds中打开实体失败(错误代码:43)."), std::u16string::npos)
      << std::string(ui.commandLineText().begin(), ui.commandLineText().end());
}

TEST_F(ContentTest, ZeroUnitInsideATextDoesNotCutTheContent) {
  // "\\U+0000" is the DXF escape for a zero code unit. The text after it and the line after the
  // TEXT must still reach the content.
  TestDrawing d(Entity("TEXT", "2A", "P", 256,
                       Tags{{100, "AcDbText"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "a\\U+0000b"}, {100, "AcDbText"}}) +
                    Line("2B", "P", 7, "0", "0", "10", "5"),
                {u"P"});
  ASSERT_TRUE(d.loaded()) << d.error();
  std::string text = Build(d, {u"P"});
  // The escape leaves nothing between a and b.
  EXPECT_EQ(text.substr(0, 2), "ab") << text;
  // Ending with 4243 shows both handles were written after the zero unit.
  EXPECT_EQ(text.rfind("4243"), text.size() - 4) << "the handles stay covered: " << text;
}

}  // namespace
}  // namespace integrity

namespace integrity {
namespace {

// Entities whose data lies: counts far above what is stored, numbers that are not finite or
// not numbers, a polyline whose vertex list is not closed. The content is still written (under
// the sanitizers, without reading outside anything) and the handle stays covered.
TEST_F(ContentTest, LyingEntityDataNeverBreaksTheContent) {
  struct Case {
    const char* what;
    std::string entities;
    bool loads = true;  // a drawing the reader refuses with a message is a sound answer too
  };
  const Case cases[] = {
      {"polyline count far above its vertices",
       Entity("LWPOLYLINE", "2A", "P", 256, Tags{{100, "AcDbPolyline"}, {90, "2000000000"}, {70, "0"}, {10, "1"}, {20, "2"}})},
      {"polyline with no vertex", Entity("LWPOLYLINE", "2A", "P", 256, Tags{{100, "AcDbPolyline"}, {90, "5"}, {70, "1"}})},
      {"hatch counts far above its loops and edges",
       Entity("HATCH", "2A", "P", 256,
              Tags{{100, "AcDbHatch"}, {2, "SOLID"}, {70, "1"}, {71, "0"}, {91, "2000000000"}, {92, "1"}, {93, "2000000000"},
                   {72, "1"}, {10, "0"}, {20, "0"}})},
      {"coordinates that are not finite",
       Entity("CIRCLE", "2A", "P", 256, Tags{{100, "AcDbCircle"}, {10, "nan"}, {20, "inf"}, {30, "-inf"}, {40, "-nan"}})},
      {"a number out of range",
       Entity("CIRCLE", "2A", "P", 256, Tags{{100, "AcDbCircle"}, {10, "1e400"}, {40, "1"}}), false},
      {"coordinates that are not numbers",
       Entity("LINE", "2A", "P", 256, Tags{{100, "AcDbLine"}, {10, "x"}, {20, ""}, {11, "1,5"}, {21, "--3"}}),
       false},
      {"2D polyline without its end marker",
       Entity("POLYLINE", "2A", "P", 256, Tags{{66, "1"}, {100, "AcDb2dPolyline"}, {70, "0"}}) +
           Entity("VERTEX", "2B", "P", 256, Tags{{100, "AcDbVertex"}, {100, "AcDb2dVertex"}, {10, "1"}, {20, "1"}, {70, "0"}})},
      {"text with a broken escape", Entity("TEXT", "2A", "P", 256, Tags{{100, "AcDbText"}, {1, "a\\U+D800\\U+"}, {100, "AcDbText"}})},
  };
  for (const Case& c : cases) {
    TestDrawing d(c.entities, {u"P"});
    // The reader must refuse these drawings, so there is no content text to check.
    if (!c.loads) {
      EXPECT_FALSE(d.loaded()) << c.what;
      continue;
    }
    ASSERT_TRUE(d.loaded()) << c.what << ": " << d.error();
    std::string text = Build(d, {u"P"});
    // The values written for lying data are not checked; only the end must still be handle 2A, 42.
    EXPECT_EQ(text.substr(text.size() - 2), "42") << c.what << ": " << text;
  }
}

}  // namespace
}  // namespace integrity
