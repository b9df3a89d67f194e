// The seal content extension against the record alone, on drawings of 10k and 100k protected
// entities of mixed classes, in one run:
//
//   BM_SignWork/N/0 and /N/1   load the drawing, write the content text and its digest, (with
//                              /1: build, encode and store the extension), save the drawing
//   BM_VerifyWork/N/0 and /N/1 load the drawing, write the content text and its digest, (with
//                              /1: read and decode the extension, digest the drawing again and
//                              compare)
//
// Goals: /1 at most 1.5 times /0 at 100k entities for both; the extension at most 16 bytes per
// entity plus a fixed part of at most 8 KB (counter ext_bytes_per_entity, ext_fixed_bytes). The
// key operations (one signature more at signing, one verification more at verifying) are the
// same fixed cost whatever the drawing's size and are not part of these runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bench/bench_dxf.h"
#include "host/db/database.h"
#include "host/db/symbol_tables.h"
#include "integrity/extension_canonical.h"
#include "integrity/extension_format.h"
#include "integrity/protected_content.h"
#include "storage/records/seal_extension_store.h"

namespace {

using bench::Num;
using bench::Tag;

void AppendEntity(std::string& out, std::size_t i, std::uint64_t handle) {
  static const char* kinds[] = {"LINE", "CIRCLE", "LWPOLYLINE", "TEXT"};
  const double x = static_cast<double>(i % 1000) * 1.25, y = static_cast<double>(i / 1000) * 0.75;
  char hex[24];
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(handle));
  Tag(out, 0, kinds[i % 4]);
  Tag(out, 5, hex);
  Tag(out, 330, "1F");
  Tag(out, 100, "AcDbEntity");
  Tag(out, 8, "P");
  Tag(out, 62, std::to_string(1 + i % 7));
  switch (i % 4) {
    case 0:
      Tag(out, 100, "AcDbLine");
      Tag(out, 10, Num(x)), Tag(out, 20, Num(y)), Tag(out, 30, "0");
      Tag(out, 11, Num(x + 3.3)), Tag(out, 21, Num(y + 1.7)), Tag(out, 31, "0");
      break;
    case 1:
      Tag(out, 100, "AcDbCircle");
      Tag(out, 10, Num(x)), Tag(out, 20, Num(y)), Tag(out, 30, "0");
      Tag(out, 40, Num(1.5 + static_cast<double>(i % 13)));
      break;
    case 2:
      Tag(out, 100, "AcDbPolyline");
      Tag(out, 90, "4"), Tag(out, 70, "1"), Tag(out, 43, "0.35");
      for (int k = 0; k < 4; ++k) Tag(out, 10, Num(x + k * 2.5)), Tag(out, 20, Num(y + (k % 2) * 1.5));
      break;
    default:
      Tag(out, 100, "AcDbText");
      Tag(out, 10, Num(x)), Tag(out, 20, Num(y)), Tag(out, 30, "0");
      Tag(out, 40, "2.5"), Tag(out, 1, "Room " + std::to_string(i) + " \xE5\x8A\x9E\xE5\x85\xAC\xE5\xAE\xA4");
      Tag(out, 100, "AcDbText");
      break;
  }
}

const std::vector<std::u16string> kLayers = {u"P"};
const std::vector<std::uint8_t> kRecord(73736, 1);

std::filesystem::path Folder() { return std::filesystem::temp_directory_path() / "sealcad-extension-bench"; }

// The drawing file with `entities` entities on layer "P" (made once per size), and the same
// drawing with a stored extension.
std::string DrawingFile(std::size_t entities, bool withExtension) {
  static std::map<std::pair<std::size_t, bool>, std::string> files;
  auto& path = files[{entities, withExtension}];
  if (!path.empty()) return path;
  std::filesystem::create_directories(Folder());
  const std::string base = (Folder() / ("drawing-" + std::to_string(entities) + ".dxf")).string();
  if (!withExtension) {
    {
      AcDbDatabase empty;
      bench::AddLayer(empty, u"P");
      empty.saveAs(base);
    }
    std::stringstream ss;
    ss << std::ifstream(base).rdbuf();
    std::string records;
    for (std::size_t i = 0; i < entities; ++i) AppendEntity(records, i, 0x1000 + i);
    std::ofstream(base, std::ios::binary) << bench::WithEntities(ss.str(), records);
    path = base;
    return path;
  }
  AcDbDatabase db;
  db.readDxfFile(DrawingFile(entities, false));
  const integrity::CanonicalContent content = integrity::BuildCanonicalContent(&db, kLayers, 0);
  const std::vector<std::uint8_t> bytes = integrity::EncodeExtension(integrity::MakeExtension(content, kRecord, 0));
  const std::vector<std::uint8_t> signature(2048, 0x5A);
  storage::WriteSealExtension(&db, u"SIGN_DICT0", bytes, signature);
  path = (Folder() / ("extended-" + std::to_string(entities) + ".dxf")).string();
  db.saveAs(path);
  return path;
}

void BM_SignWork(benchmark::State& state) {
  const auto entities = static_cast<std::size_t>(state.range(0));
  const bool extension = state.range(1) != 0;
  const std::string in = DrawingFile(entities, false);
  const std::string out = (Folder() / "signed.dxf").string();
  std::size_t extensionBytes = 0;
  for (auto _ : state) {
    AcDbDatabase db;
    db.readDxfFile(in);
    const std::string text = integrity::BuildContentText(&db, kLayers, integrity::kCurrentContentVersion, nullptr);
    benchmark::DoNotOptimize(integrity::DigestContent(text));
    if (extension) {
      const integrity::CanonicalContent content = integrity::BuildCanonicalContent(&db, kLayers, 0);
      const std::vector<std::uint8_t> bytes =
          integrity::EncodeExtension(integrity::MakeExtension(content, kRecord, 0));
      extensionBytes = bytes.size();
      const std::vector<std::uint8_t> signature(2048, 0x5A);
      storage::WriteSealExtension(&db, u"SIGN_DICT0", bytes, signature);
    }
    db.saveAs(out);
  }
  if (extension) {
    const double fixed = static_cast<double>(integrity::EncodeExtension(integrity::ContentExtension{}).size());
    state.counters["ext_fixed_bytes"] = fixed;
    state.counters["ext_bytes_per_entity"] =
        (static_cast<double>(extensionBytes) - fixed) / static_cast<double>(entities);
  }
}

void BM_VerifyWork(benchmark::State& state) {
  const auto entities = static_cast<std::size_t>(state.range(0));
  const bool extension = state.range(1) != 0;
  const std::string in = DrawingFile(entities, extension);
  for (auto _ : state) {
    AcDbDatabase db;
    db.readDxfFile(in);
    const std::string text = integrity::BuildContentText(&db, kLayers, integrity::kCurrentContentVersion, nullptr);
    benchmark::DoNotOptimize(integrity::DigestContent(text));
    if (extension) {
      std::vector<std::uint8_t> bytes, signature;
      storage::ReadSealExtension(&db, u"SIGN_DICT0", bytes, signature);
      const std::optional<integrity::ContentExtension> stored = integrity::DecodeExtension(bytes);
      if (!stored) {
        state.SkipWithError("the stored extension does not read back");
        break;
      }
      const integrity::CanonicalContent content = integrity::BuildCanonicalContent(&db, kLayers, 0);
      const integrity::ExtensionComparison comparison = integrity::CompareExtension(*stored, content, kRecord);
      if (!comparison.intact()) {
        state.SkipWithError("the extension does not match its own drawing");
        break;
      }
    }
  }
}

// The two digests alone, on a drawing already loaded: the record's content text with its
// SHA-1, and the extension's canonical digests.
void BM_RecordDigestOnly(benchmark::State& state) {
  AcDbDatabase db;
  db.readDxfFile(DrawingFile(static_cast<std::size_t>(state.range(0)), false));
  for (auto _ : state) {
    const std::string text = integrity::BuildContentText(&db, kLayers, integrity::kCurrentContentVersion, nullptr);
    benchmark::DoNotOptimize(integrity::DigestContent(text));
  }
}

void BM_ExtensionDigestOnly(benchmark::State& state) {
  AcDbDatabase db;
  db.readDxfFile(DrawingFile(static_cast<std::size_t>(state.range(0)), false));
  for (auto _ : state) benchmark::DoNotOptimize(integrity::BuildCanonicalContent(&db, kLayers, 0).context);
}

BENCHMARK(BM_RecordDigestOnly)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtensionDigestOnly)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignWork)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyWork)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
