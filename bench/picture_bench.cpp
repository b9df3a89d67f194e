// Seal picture encode and decode on a typical seal picture (400 x 400, the default seal).
// Goal: under 2 ms each.
#include <benchmark/benchmark.h>

#include "storage/picture/default_seal.h"
#include "storage/picture/seal_picture.h"

namespace {

void BM_EncodeSealPicture(benchmark::State& state) {
  const platform::gdi::Bitmap seal = storage::DrawDefaultSeal();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    if (storage::EncodeSealBitmap(storage::kSealPictureTag, seal, out) != storage::kPictureOk) {
      state.SkipWithError("encoding failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_EncodeSealPicture)->Unit(benchmark::kMicrosecond);

void BM_DecodeSealPicture(benchmark::State& state) {
  std::vector<std::uint8_t> coded;
  if (storage::EncodeSealBitmap(storage::kSealPictureTag, storage::DrawDefaultSeal(), coded) != storage::kPictureOk) {
    state.SkipWithError("encoding failed");
    return;
  }
  storage::SealPictureCells cells;
  for (auto _ : state) {
    if (storage::DecodeSealPicture(coded, cells) != storage::kPictureOk) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(cells.cells.data());
  }
}
BENCHMARK(BM_DecodeSealPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
