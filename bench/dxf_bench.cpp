// Loading and saving a drawing that carries many large seal-sized XRecords: the case that
// dominates the cost of opening a sealed drawing (millions of short text tags).
//
// Run: build-*/bench-bin/dxf_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <random>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/xrecord.h"

namespace {

// A drawing with `records` XRecords of `items` group-1 texts each, saved once per process.
const std::string& sealedDrawing(int records, int items) {
  // The map is keyed by (records, items). An empty path means that drawing has not been written
  // yet in this process.
  static std::map<std::pair<int, int>, std::string> made;
  auto& path = made[{records, items}];
  if (!path.empty()) return path;
  // For example, (10, 70000) gives dxf_bench_10_70000.dxf in the temporary directory. The file is
  // left in place after the run.
  path = (std::filesystem::temp_directory_path() / ("dxf_bench_" + std::to_string(records) + "_" +
                                                     std::to_string(items) + ".dxf")).string();
  AcDbDatabase db;
  // The fixed seed 1 gives every run the same texts.
  std::mt19937 rng(1);
  AcDbDictionary* nod = nullptr;
  acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForWrite);
  for (int r = 0; r < records; ++r) {
    AcResBufChain chain;
    chain.reserve(static_cast<std::size_t>(items));
    for (int i = 0; i < items; ++i) {
      // Each text is 0 to 7 code units long (rng() % 8), and each unit lies in 1 to 65535, never
      // zero.
      std::u16string text(static_cast<std::size_t>(rng() % 8), u'x');
      for (auto& u : text) u = static_cast<char16_t>(1 + rng() % 0xFFFF);
      chain.push_back(AcResBuf::makeText(1, std::move(text)));
    }
    auto* slot = new AcDbDictionary();
    AcDbObjectId slotId, xId;
    std::u16string name = u"SIGN_DICT";
    // The record names run SIGN_DICT0, SIGN_DICT1, and so on. Each sits in its own sub-dictionary
    // of the named objects dictionary, holding one xrecord named with "_XREC" appended.
    for (char c : std::to_string(r)) name.push_back(static_cast<char16_t>(c));
    nod->setAt(name, slot, slotId);
    auto* x = new AcDbXrecord();
    slot->setAt(name + u"_XREC", x, xId);
    x->setFromRbChain(chain);
    // The xrecord and its dictionary are closed in each pass; the named objects dictionary stays
    // open until every record is added, and is closed before saving.
    x->close();
    slot->close();
  }
  nod->close();
  db.saveAs(path);
  return path;
}

void BM_LoadSealedDrawing(benchmark::State& state) {
  // Each record holds 70000 texts.
  const std::string& path = sealedDrawing(static_cast<int>(state.range(0)), 70000);
  for (auto _ : state) {
    // The database is made inside the loop, so its construction and teardown are timed along with
    // the read.
    AcDbDatabase db;
    if (db.readDxfFile(path) != Acad::eOk) state.SkipWithError(db.lastError().c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadSealedDrawing)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_SaveUnchangedSealedDrawing(benchmark::State& state) {
  const std::string& path = sealedDrawing(static_cast<int>(state.range(0)), 70000);
  // The drawing is read once. Each pass saves it unchanged to a side file, which is removed after
  // the loop.
  AcDbDatabase db;
  db.readDxfFile(path);
  const std::string out = path + ".out.dxf";
  for (auto _ : state)
    if (db.saveAs(out) != Acad::eOk) state.SkipWithError(db.lastError().c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(out);
}
BENCHMARK(BM_SaveUnchangedSealedDrawing)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReadXrecordChain(benchmark::State& state) {
  const std::string& path = sealedDrawing(10, 70000);
  AcDbDatabase db;
  db.readDxfFile(path);
  AcDbDictionary* nod = nullptr;
  // The objects are opened for read and stay open across the loop, so only copying the xrecord's
  // chain out is timed.
  acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForRead);
  AcDbObject* slot = nullptr;
  // SIGN_DICT0 is the first record written by sealedDrawing.
  nod->getAt(u"SIGN_DICT0", slot, AcDb::kForRead);
  nod->close();
  AcDbObject* x = nullptr;
  AcDbObjectCast<AcDbDictionary>(slot)->getAt(u"SIGN_DICT0_XREC", x, AcDb::kForRead);
  slot->close();
  for (auto _ : state) {
    AcResBufChain chain;
    AcDbObjectCast<AcDbXrecord>(x)->rbChain(chain);
    benchmark::DoNotOptimize(chain.data());
  }
  x->close();
}
BENCHMARK(BM_ReadXrecordChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
