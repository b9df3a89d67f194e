// Seal picture encode and decode on a typical seal picture (400 x 400, the default seal).
// Goal: under 2 ms each.
#include <benchmark/benchmark.h>

#include "platform/picture/default_seal.h"
#include "platform/picture/seal_picture.h"

namespace {

void BM_EncodeSealPicture(benchmark::State& state) {
  // The seal is drawn once, and every pass encodes it into the same reused vector.
  const platform::gdi::Bitmap seal = picture::DrawDefaultSeal();
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    // Any result other than kPictureOk stops the benchmark with an error.
    if (picture::EncodeSealBitmap(picture::kSealPictureTag, seal, out) != picture::kPictureOk) {
      state.SkipWithError("encoding failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_EncodeSealPicture)->Unit(benchmark::kMicrosecond);

void BM_DecodeSealPicture(benchmark::State& state) {
  std::vector<std::uint8_t> coded;
  // The picture is encoded once before the loop, so only decoding into the reused cells is timed.
  if (picture::EncodeSealBitmap(picture::kSealPictureTag, picture::DrawDefaultSeal(), coded) != picture::kPictureOk) {
    state.SkipWithError("encoding failed");
    return;
  }
  picture::SealPictureCells cells;
  for (auto _ : state) {
    if (picture::DecodeSealPicture(coded, cells) != picture::kPictureOk) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(cells.cells.data());
  }
}
BENCHMARK(BM_DecodeSealPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

// BENCHMARK_MAIN supplies main for this benchmark binary.
BENCHMARK_MAIN();
