// Content text and digest of drawings with 10k, 100k and 500k entities of mixed classes.
//
// Goals: the content text at 150 MB/s or more; SHA-1 at half of `openssl speed sha1` or
// better; text plus digest no slower than the text alone plus SHA-1 over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "bench/bench_dxf.h"
#include "host/db/database.h"
#include "host/db/symbol_tables.h"
#include "integrity/entity_content.h"
#include "integrity/entity_ids.h"
#include "integrity/protected_content.h"

namespace {

using bench::Num;
using bench::Tag;

// One entity of a kind chosen by `i`, with handle `handle`, on layer "P".
void AppendEntity(std::string& out, std::size_t i, std::uint64_t handle) {
  // The class of each record is chosen by i % 8, so consecutive records cycle through the eight
  // classes; for example, i = 10 gives ARC. BM_EntityWriter's labels and argument follow this same
  // order.
  static const char* kinds[] = {"LINE", "CIRCLE", "ARC", "LWPOLYLINE", "TEXT", "POINT", "ELLIPSE", "MTEXT"};
  const char* kind = kinds[i % 8];
  // Records are laid out in rows of 1000. For example, i = 2345 gives x = 345 * 1.25 = 431.25 and
  // y = 2 * 0.75 = 1.5.
  double x = static_cast<double>(i % 1000) * 1.25, y = static_cast<double>(i / 1000) * 0.75;
  char hex[24];
  // The handle is written in uppercase hex without leading zeros; for example, 0x1000 + 0 is
  // written as "1000".
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(handle));
  Tag(out, 0, kind);
  Tag(out, 5, hex);
  // Every record names the same owner handle.
  Tag(out, 330, "1F");
  Tag(out, 100, "AcDbEntity");
  Tag(out, 8, "P");
  // The colour index cycles through 1 to 7, so neighbouring entities differ in colour as well as
  // in class.
  Tag(out, 62, std::to_string(1 + i % 7));
  switch (i % 8) {
    case 0:
      Tag(out, 100, "AcDbLine");
      Tag(out, 10, Num(x)), Tag(out, 20, Num(y)), Tag(out, 30, "0");
      Tag(out, 11, Num(x + 3.3)), Tag(out, 21, Num(y + 1.7)), Tag(out, 31, "0");
      break;
    case 1:
    case 2:
      Tag(out, 100, "AcDbCircle");
      Tag(out, 10, Num(x)), Tag(out, 20, Num(y)), Tag(out, 30, "0");
      Tag(out, 40, Num(1.5 + static_cast<double>(i % 13)));
      // An ARC is written as circle data followed by the AcDbArc marker and its start and end
      // angles. This is why cases 1 and 2 share the lines above.
      if (i % 8 == 2) Tag(out, 100, "AcDbArc"), Tag(out, 50, "15.5"), Tag(out, 51, "241.25");
      break;
    case 3:
      Tag(out, 100, "AcDbPolyline");
      // The polyline is closed (70 = 1) with a constant width (43). Only the vertex with k == 1
      // gets a bulge, so each polyline carries both zero and non-zero bulges.
      Tag(out, 90, "4"), Tag(out, 70, "1"), Tag(out, 43, "0.35");
      for (int k = 0; k < 4; ++k) {
        Tag(out, 10, Num(x + k * 2.5)), Tag(out, 20, Num(y + (k % 2) * 1.5));
        if (k == 1) Tag(out, 42, "0.414214");
      }
      break;
    case 4:
      Tag(out, 100, "AcDbText");
      Tag(out, 10, Num(x)), Tag(out, 20, Num(y)), Tag(out, 30, "0");
      Tag(out, 40, "2.5"), Tag(out, 1, "Room " + std::to_string(i) + " \xE5\x8A\x9E\xE5\x85\xAC\xE5\xAE\xA4");
      // The TEXT record carries a second AcDbText marker after its values, as DXF text entities
      // do.
      Tag(out, 100, "AcDbText");
      break;
    case 5:
      Tag(out, 100, "AcDbPoint");
      Tag(out, 10, Num(x)), Tag(out, 20, Num(y)), Tag(out, 30, Num(0.5));
      break;
    case 6:
      Tag(out, 100, "AcDbEllipse");
      Tag(out, 10, Num(x)), Tag(out, 20, Num(y)), Tag(out, 30, "0");
      Tag(out, 11, "4"), Tag(out, 21, "1"), Tag(out, 31, "0");
      Tag(out, 40, "0.5"), Tag(out, 41, "0.2"), Tag(out, 42, "5.0");
      break;
    default:
      Tag(out, 100, "AcDbMText");
      Tag(out, 10, Num(x)), Tag(out, 20, Num(y)), Tag(out, 30, "0");
      // The "\\P" gives the MText content a paragraph break inside its string.
      Tag(out, 40, "1.5"), Tag(out, 41, "20"), Tag(out, 1, "Note " + std::to_string(i) + "\\Psecond line");
      break;
  }
}

// Drawings are made once per size and kept for the whole run.
AcDbDatabase* Drawing(std::size_t entities) {
  // One database per size is kept until the process ends, so building the DXF and reading it stays
  // outside every timed loop.
  static std::map<std::size_t, std::unique_ptr<AcDbDatabase>> drawings;
  auto& slot = drawings[entities];
  if (slot) return slot.get();
  auto dir = std::filesystem::temp_directory_path() / ("sealcad-content-bench-" + std::to_string(entities));
  std::filesystem::create_directories(dir);
  {
    AcDbDatabase empty;
    empty.saveAs((dir / "empty.dxf").string());
  }
  std::stringstream ss;
  ss << std::ifstream(dir / "empty.dxf").rdbuf();
  std::string records;
  // Handles start at 0x1000 and rise by one, so each record gets its own handle; with 500000
  // entities the last is 0x1000 + 499999.
  for (std::size_t i = 0; i < entities; ++i) AppendEntity(records, i, 0x1000 + i);
  std::ofstream(dir / "drawing.dxf", std::ios::binary) << bench::WithEntities(ss.str(), records);
  slot = std::make_unique<AcDbDatabase>();
  slot->readDxfFile((dir / "drawing.dxf").string());
  // Layer P, which every record names, is added to the layer table after the file is read.
  bench::AddLayer(*slot, u"P");
  // Only the files are removed; the database read from them stays in the map.
  std::filesystem::remove_all(dir);
  return slot.get();
}

// This layer list is passed to every content build, and every generated entity sits on its one
// layer.
const std::vector<std::u16string> kLayers = {u"P"};

void BM_ContentText(benchmark::State& state) {
  AcDbDatabase* db = Drawing(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = integrity::BuildContentText(db, kLayers, integrity::kCurrentContentVersion, nullptr);
    // bytes keeps the text size of the last pass, and that size is multiplied by the iteration
    // count.
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // The text_MB counter reports the size of one content text in megabytes.
  state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ContentTextAndDigest(benchmark::State& state) {
  AcDbDatabase* db = Drawing(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = integrity::BuildContentText(db, kLayers, integrity::kCurrentContentVersion, nullptr);
    bytes = text.size();
    // The text and its digest are timed together, for comparison with BM_ContentText plus
    // BM_DigestOnly at the same size.
    benchmark::DoNotOptimize(integrity::DigestContent(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// SHA-1 alone over a content text of the same size.
void BM_DigestOnly(benchmark::State& state) {
  AcDbDatabase* db = Drawing(static_cast<std::size_t>(state.range(0)));
  // The text is built once before the loop, so only hashing is timed.
  std::string text = integrity::BuildContentText(db, kLayers, integrity::kCurrentContentVersion, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(integrity::DigestContent(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// One entity of each kind written again and again (its data stays in the cache): what the
// writer of each class costs by itself. Arg: the kind, in the order of AppendEntity.
void BM_EntityWriter(benchmark::State& state) {
  AcDbDatabase* db = Drawing(10000);
  AcDbObjectId id;
  {
    AcDbObjectPointer<AcDbBlockTableRecord> space(db->modelSpaceId(), AcDb::kForRead);
    // 800 is a multiple of 8, so index arg + 800 has the same remainder mod 8 as arg. For example,
    // arg 3 takes index 803, the LWPOLYLINE slot of AppendEntity. The scope closes the block
    // record before the loop opens the entity.
    id = space->entities.at(static_cast<std::size_t>(state.range(0)) + 800);
  }
  integrity::ContentStream out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    AcDbEntity* entity = nullptr;
    if (acdbOpenObject(entity, id, AcDb::kForRead) != Acad::eOk) {
      state.SkipWithError("entity does not open");
      break;
    }
    integrity::GetEntityContent(*entity, out, integrity::ContentRule::kVertices);
    entity->close();
    // Once the reused stream passes 1 << 20 = 1048576 bytes, its size is added to bytes and it
    // starts over. This keeps its memory bounded across millions of passes.
    if (out.Bytes().size() > (1u << 20)) {
      bytes += out.Bytes().size();
      out = integrity::ContentStream();
    }
  }
  // The total includes what the stream still holds after the last pass.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes + out.Bytes().size()));
  // This table must stay in the same order as the one in AppendEntity.
  static const char* kinds[] = {"LINE", "CIRCLE", "ARC", "LWPOLYLINE", "TEXT", "POINT", "ELLIPSE", "MTEXT"};
  state.SetLabel(kinds[state.range(0)]);
}

// DenseRange(0, 7) runs eight arguments, one per class.
BENCHMARK(BM_EntityWriter)->DenseRange(0, 7);
BENCHMARK(BM_ContentText)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestOnly)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentTextAndDigest)->Arg(10000)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN supplies main for this benchmark binary.
BENCHMARK_MAIN();
