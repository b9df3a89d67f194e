// Typed queries keep an index of the object's tags (and the vertices and loops derived from
// them) while the object is open. These tests change objects between queries of one open and
// check that no answer comes from tags that are gone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/db/hatch.h"
#include "host/db/polyline.h"
#include "host/db/testing/temp_dir.h"

namespace {

// Appends one tag as two lines ending in bare newlines, with the code written by std::to_string
// and so not padded, for example "8\n0\n" for layer 0.
void tag(std::string& out, int code, const std::string& value) {
  out += std::to_string(code) + "\n" + value + "\n";
}

// An empty drawing with `records` placed in its ENTITIES section.
class TypedQueryCacheTest : public ::testing::Test {
 protected:
  // Saves a new empty database to get a valid drawing file, splices `records` in after the first
  // "ENTITIES\n", writes the result in binary mode so newlines are written unchanged, and reads it
  // into db_. The inner block destroys `empty` before any file is read.
  void load(const std::string& records) {
    {
      AcDbDatabase empty;
      ASSERT_EQ(empty.saveAs(dir_.file("empty.dxf")), Acad::eOk);
    }
    std::stringstream ss;
    ss << std::ifstream(dir_.file("empty.dxf")).rdbuf();
    std::string dxf = ss.str();
    // 9 is the length of "ENTITIES\n", so the records start on the line right after the section
    // name.
    dxf.insert(dxf.find("ENTITIES\n") + 9, records);
    std::ofstream(dir_.file("drawing.dxf"), std::ios::binary) << dxf;
    ASSERT_EQ(db_.readDxfFile(dir_.file("drawing.dxf")), Acad::eOk) << db_.lastError();
  }
  // The status of getAcDbObjectId is not checked here. The tests assert on the acdbOpenObject call
  // that uses the id.
  AcDbObjectId idOf(const char* hex) {
    AcDbHandle h;
    h.fromHex(hex);
    AcDbObjectId id;
    db_.getAcDbObjectId(id, false, h);
    return id;
  }
  cadhost::testing::TempDir dir_;
  AcDbDatabase db_;
};

// A circle with handle A00, owner 1F, color 3, centre (1.5, 2.5, 0) and radius 4.25. The tests
// below check these numbers.
std::string circleRecord() {
  std::string r;
  tag(r, 0, "CIRCLE"), tag(r, 5, "A00"), tag(r, 330, "1F"), tag(r, 100, "AcDbEntity"), tag(r, 8, "0");
  tag(r, 62, "3"), tag(r, 100, "AcDbCircle");
  tag(r, 10, "1.5"), tag(r, 20, "2.5"), tag(r, 30, "0"), tag(r, 40, "4.25");
  return r;
}

// Vertex 0 has two bulges (the last counts), vertex 1 no y, vertex 2 a bulge; the bulge
// before the first vertex belongs to none.
std::string polylineRecord() {
  // Group 90 declares three vertices. The 42 that comes before the first 10 is the one the comment
  // above says belongs to no vertex.
  std::string r;
  tag(r, 0, "LWPOLYLINE"), tag(r, 5, "A01"), tag(r, 330, "1F"), tag(r, 100, "AcDbEntity"), tag(r, 8, "0");
  tag(r, 100, "AcDbPolyline"), tag(r, 90, "3"), tag(r, 70, "0"), tag(r, 42, "9");
  tag(r, 10, "1"), tag(r, 20, "2"), tag(r, 42, "0.5"), tag(r, 42, "0.25");
  tag(r, 10, "3");
  tag(r, 10, "5"), tag(r, 20, "6"), tag(r, 42, "-1");
  // The extended data holds a 1010/1020 point. These codes are not 10/20, so the point must not
  // count as a fourth vertex.
  tag(r, 1001, "APP"), tag(r, 1010, "99"), tag(r, 1020, "99");
  return r;
}

// The circle is read, changed and read again within one write open. Each change moves or replaces
// tags the cached index points at.
TEST_F(TypedQueryCacheTest, ChangesWithinOneWriteOpenAreSeenByLaterQueries) {
  load(circleRecord());
  AcDbCircle* circle = nullptr;
  ASSERT_EQ(acdbOpenObject(circle, idOf("A00"), AcDb::kForWrite), Acad::eOk);
  EXPECT_EQ(circle->radius(), 4.25);
  ASSERT_EQ(circle->setRadius(7), Acad::eOk);
  EXPECT_EQ(circle->radius(), 7) << "after setRadius";
  // New tags at the front of the list move every position the index knew.
  AcDbObjectId reactor = idOf("A00");
  circle->addPersistentReactor(reactor);
  EXPECT_EQ(circle->radius(), 7) << "after a reactor group was added";
  EXPECT_EQ(circle->colorIndex(), 3) << "after a reactor group was added";
  ASSERT_EQ(circle->setColorIndex(5), Acad::eOk);
  EXPECT_EQ(circle->colorIndex(), 5) << "after setColorIndex";
  // A change made straight to the tags.
  auto& tags = circle->mutableTags();
  // Inserting at begin() + 1 puts the marker right after the first tag, which shifts every later
  // tag by one. Colour 5 and centre x 1.5 must still be found.
  tags.insert(tags.begin() + 1, cadhost::Tag(100, "AcDbNothing"));
  EXPECT_EQ(circle->colorIndex(), 5) << "after a marker was inserted";
  EXPECT_EQ(circle->center().x, 1.5) << "after a marker was inserted";
  circle->close();

  // A new read open must see radius 7, set before the write open was closed.
  ASSERT_EQ(acdbOpenObject(circle, idOf("A00"), AcDb::kForRead), Acad::eOk);
  EXPECT_EQ(circle->radius(), 7) << "in the next open";
  circle->close();
}

TEST_F(TypedQueryCacheTest, PolylineVerticesByIndexMatchTheOnePassRead) {
  load(polylineRecord());
  AcDbPolyline* pline = nullptr;
  ASSERT_EQ(acdbOpenObject(pline, idOf("A01"), AcDb::kForRead), Acad::eOk);
  struct Expected {
    double x, y, bulge;
  };
  // Vertex 0 takes the later of its two bulges (0.25). Vertex 1 has no 20 and no 42, so it reads
  // as y 0 and bulge 0. Vertex 2 is (5, 6) with bulge -1.
  const Expected expected[] = {{1, 2, 0.25}, {3, 0, 0}, {5, 6, -1}};
  ASSERT_EQ(pline->numVerts(), 3u);
  auto all = pline->vertices();
  ASSERT_EQ(all.size(), 3u);
  for (unsigned int i = 0; i < 3; ++i) {
    AcGePoint2d pt;
    double bulge = 99;
    ASSERT_EQ(pline->getPointAt(i, pt), Acad::eOk) << "vertex " << i;
    ASSERT_EQ(pline->getBulgeAt(i, bulge), Acad::eOk) << "vertex " << i;
    EXPECT_EQ(pt.x, expected[i].x) << "vertex " << i;
    EXPECT_EQ(pt.y, expected[i].y) << "vertex " << i;
    EXPECT_EQ(bulge, expected[i].bulge) << "vertex " << i;
    EXPECT_EQ(all[i].pt.x, pt.x) << "vertex " << i;
    EXPECT_EQ(all[i].pt.y, pt.y) << "vertex " << i;
    EXPECT_EQ(all[i].bulge, bulge) << "vertex " << i;
  }
  AcGePoint2d pt;
  double bulge = 0;
  // Index 3 is one past the last of the three vertices.
  EXPECT_EQ(pline->getPointAt(3, pt), Acad::eInvalidIndex);
  EXPECT_EQ(pline->getBulgeAt(3, bulge), Acad::eInvalidIndex);
  AcGePoint3d end;
  // Group 70 is 0, so the polyline is open and ends at its last vertex, x 5.
  ASSERT_EQ(pline->getEndPoint(end), Acad::eOk);
  EXPECT_EQ(end.x, 5);
  pline->close();
}

TEST_F(TypedQueryCacheTest, PolylineVerticesFollowChangedTags) {
  load(polylineRecord());
  AcDbPolyline* pline = nullptr;
  ASSERT_EQ(acdbOpenObject(pline, idOf("A01"), AcDb::kForWrite), Acad::eOk);
  ASSERT_EQ(pline->numVerts(), 3u);
  // One more vertex before the extended data, and the polyline closed.
  auto& tags = pline->mutableTags();
  std::size_t xdata = 0;
  while (tags[xdata].code != 1001) ++xdata;
  // Inserted before the extended data, (8, 9) becomes the fourth vertex rather than part of the
  // APP group.
  tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(xdata), {cadhost::Tag(10, "8"), cadhost::Tag(20, "9")});
  EXPECT_EQ(pline->numVerts(), 4u);
  AcGePoint2d pt;
  ASSERT_EQ(pline->getPointAt(3, pt), Acad::eOk);
  EXPECT_EQ(pt.x, 8);
  EXPECT_EQ(pt.y, 9);
  // Group 70 set to 1 closes the polyline, so the end point becomes the first vertex, x 1 (not 8).
  pline->setTagInt("AcDbPolyline", 70, 1);
  AcGePoint3d end;
  ASSERT_EQ(pline->getEndPoint(end), Acad::eOk);
  EXPECT_EQ(end.x, 1) << "a closed polyline ends at its first vertex";
  pline->close();
}

// One boundary loop (91 = 1) with a single edge (93 = 1) of edge type 2: centre (1, 1), radius 3
// from group 40, angles 0 to 90.
TEST_F(TypedQueryCacheTest, HatchLoopsFollowChangedTags) {
  std::string r;
  tag(r, 0, "HATCH"), tag(r, 5, "A02"), tag(r, 330, "1F"), tag(r, 100, "AcDbEntity"), tag(r, 8, "0");
  tag(r, 100, "AcDbHatch"), tag(r, 10, "0"), tag(r, 20, "0"), tag(r, 30, "0");
  tag(r, 210, "0"), tag(r, 220, "0"), tag(r, 230, "1"), tag(r, 2, "SOLID"), tag(r, 70, "1"), tag(r, 71, "0");
  tag(r, 91, "1"), tag(r, 92, "1"), tag(r, 93, "1");
  tag(r, 72, "2"), tag(r, 10, "1"), tag(r, 20, "1"), tag(r, 40, "3"), tag(r, 50, "0"), tag(r, 51, "90"), tag(r, 73, "1");
  tag(r, 97, "0"), tag(r, 75, "0"), tag(r, 76, "1"), tag(r, 98, "0");
  load(r);
  AcDbHatch* hatch = nullptr;
  ASSERT_EQ(acdbOpenObject(hatch, idOf("A02"), AcDb::kForWrite), Acad::eOk);
  int type = 0;
  std::vector<AcDbHatch::Edge> edges;
  ASSERT_EQ(hatch->getLoopAt(0, type, edges), Acad::eOk);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].radius, 3);
  // The only 40 tag under AcDbHatch is the edge radius, so the loop read again must give 6, not
  // the cached 3.
  hatch->setTagValue("AcDbHatch", 40, "6");
  ASSERT_EQ(hatch->getLoopAt(0, type, edges), Acad::eOk);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].radius, 6) << "after the radius tag changed";
  hatch->close();
}

}  // namespace
