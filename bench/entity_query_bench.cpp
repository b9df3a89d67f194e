// Typed entity queries of the host database: a walk over every vertex of one large
// lightweight polyline by index, and the queries the content text asks of a circle.
//
// Goal: the polyline walk grows linearly with the number of vertices (each getPointAt and
// getBulgeAt costs the same whatever the index), so a polyline of 100k vertices is walked
// in milliseconds, not minutes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/db/polyline.h"

namespace {

void Tag(std::string& out, int code, const std::string& value) {
  out += std::to_string(code) + "\n" + value + "\n";
}

// A drawing holding one polyline of `vertices` vertices (handle A00) and one circle (A01).
AcDbDatabase* Drawing(std::size_t vertices) {
  static std::map<std::size_t, std::unique_ptr<AcDbDatabase>> drawings;
  auto& db = drawings[vertices];
  if (db) return db.get();
  auto dir = std::filesystem::temp_directory_path() / ("sealcad-query-bench-" + std::to_string(vertices));
  std::filesystem::create_directories(dir);
  {
    AcDbDatabase empty;
    empty.saveAs((dir / "empty.dxf").string());
  }
  std::stringstream ss;
  ss << std::ifstream(dir / "empty.dxf").rdbuf();
  std::string dxf = ss.str(), r;
  Tag(r, 0, "LWPOLYLINE"), Tag(r, 5, "A00"), Tag(r, 330, "1F"), Tag(r, 100, "AcDbEntity"), Tag(r, 8, "0");
  Tag(r, 100, "AcDbPolyline"), Tag(r, 90, std::to_string(vertices)), Tag(r, 70, "0");
  char buf[32];
  for (std::size_t i = 0; i < vertices; ++i) {
    std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(i) * 0.5);
    Tag(r, 10, buf), Tag(r, 20, buf);
    if (i % 3 == 0) Tag(r, 42, "0.414214");
  }
  Tag(r, 0, "CIRCLE"), Tag(r, 5, "A01"), Tag(r, 330, "1F"), Tag(r, 100, "AcDbEntity"), Tag(r, 8, "0");
  Tag(r, 62, "3"), Tag(r, 100, "AcDbCircle"), Tag(r, 10, "12.500000"), Tag(r, 20, "-3.250000"), Tag(r, 30, "0");
  Tag(r, 40, "4.750000");
  dxf.insert(dxf.find("ENTITIES\n") + 9, r);
  std::ofstream(dir / "drawing.dxf", std::ios::binary) << dxf;
  db = std::make_unique<AcDbDatabase>();
  db->readDxfFile((dir / "drawing.dxf").string());
  std::filesystem::remove_all(dir);
  return db.get();
}

AcDbObjectId IdOf(AcDbDatabase* db, std::uint64_t handle) {
  AcDbObjectId id;
  db->getAcDbObjectId(id, false, AcDbHandle(handle));
  return id;
}

void BM_PolylineWalkByIndex(benchmark::State& state) {
  AcDbDatabase* db = Drawing(static_cast<std::size_t>(state.range(0)));
  const AcDbObjectId id = IdOf(db, 0xA00);
  for (auto _ : state) {
    AcDbPolyline* pline = nullptr;
    if (acdbOpenObject(pline, id, AcDb::kForRead) != Acad::eOk) {
      state.SkipWithError("polyline does not open");
      break;
    }
    double sum = 0;
    for (unsigned int i = 0, n = pline->numVerts(); i < n; ++i) {
      AcGePoint2d pt;
      double bulge = 0;
      pline->getPointAt(i, pt);
      pline->getBulgeAt(i, bulge);
      sum += pt.x + pt.y + bulge;
    }
    benchmark::DoNotOptimize(sum);
    pline->close();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolylineWalkByIndex)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One open of a circle and the queries the content text asks of it.
void BM_CircleQueries(benchmark::State& state) {
  AcDbDatabase* db = Drawing(4);
  const AcDbObjectId id = IdOf(db, 0xA01);
  for (auto _ : state) {
    AcDbCircle* c = nullptr;
    if (acdbOpenObject(c, id, AcDb::kForRead) != Acad::eOk) {
      state.SkipWithError("circle does not open");
      break;
    }
    double sum = c->radius() + c->center().x + c->thickness() + c->normal().z + c->circumference() + c->diameter() +
                 c->colorIndex();
    benchmark::DoNotOptimize(sum);
    c->close();
  }
}
BENCHMARK(BM_CircleQueries);

// The same values read in one pass (AcDbCircle::values), as the content text reads them.
void BM_CircleValues(benchmark::State& state) {
  AcDbDatabase* db = Drawing(4);
  const AcDbObjectId id = IdOf(db, 0xA01);
  for (auto _ : state) {
    AcDbCircle* c = nullptr;
    if (acdbOpenObject(c, id, AcDb::kForRead) != Acad::eOk) {
      state.SkipWithError("circle does not open");
      break;
    }
    const AcDbCircle::Values v = c->values();
    double sum = v.radius.value() + v.center.x.value() + v.thickness.value() + v.normal.z.value() +
                 v.circumference + v.diameter + v.colorIndex;
    benchmark::DoNotOptimize(sum);
    c->close();
  }
}
BENCHMARK(BM_CircleValues);

}  // namespace

BENCHMARK_MAIN();
