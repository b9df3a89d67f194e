// Split-string encoding of a full seal data block: a 73736-byte record followed by zeros up to
// the signature at byte 147472 and a 2 KB signature, as written for every seal. The record part
// is mostly text fields and zero padding, so the chain holds tens of thousands of items.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "storage/records/split_string.h"

namespace {

std::vector<std::uint8_t> SealDataBlock() {
  std::vector<std::uint8_t> block(147472 + 2048, 0);
  std::mt19937 random(7);
  // Text fields: a few hundred UTF-16 units of text spread over the record.
  for (std::size_t at = 0; at < 73736; at += 512)
    for (std::size_t i = 0; i < 64; i += 2) block[at + i] = static_cast<std::uint8_t>('A' + random() % 26);
  // The picture data field and the signature: dense bytes with occasional zero units.
  for (std::size_t i = 21690; i < 21690 + 40000; ++i) block[i] = static_cast<std::uint8_t>(random());
  for (std::size_t i = 147472; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(random());
  return block;
}

void BM_EncodeSealDataBlock(benchmark::State& state) {
  const std::vector<std::uint8_t> block = SealDataBlock();
  for (auto _ : state) {
    AcResBufChain chain = storage::EncodeSplitString(block);
    benchmark::DoNotOptimize(chain);
  }
}
BENCHMARK(BM_EncodeSealDataBlock)->Unit(benchmark::kMillisecond);

void BM_DecodeSealDataBlock(benchmark::State& state) {
  const std::vector<std::uint8_t> block = SealDataBlock();
  const AcResBufChain chain = storage::EncodeSplitString(block);
  std::vector<std::uint8_t> destination(352274);
  for (auto _ : state) {
    std::fill(destination.begin(), destination.end(), 0);
    benchmark::DoNotOptimize(storage::DecodeSplitString(chain, destination));
  }
}
BENCHMARK(BM_DecodeSealDataBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
