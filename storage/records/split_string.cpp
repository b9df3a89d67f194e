#include "storage/records/split_string.h"

#include <algorithm>

namespace storage {

AcResBufChain EncodeSplitString(std::span<const std::uint8_t> bytes) {
  const std::size_t units = (bytes.size() + 1) / 2;
  auto unitAt = [&](std::size_t i) {
    const std::uint8_t low = bytes[2 * i];
    const std::uint8_t high = 2 * i + 1 < bytes.size() ? bytes[2 * i + 1] : 0;
    return static_cast<char16_t>(low | (high << 8));
  };
  // A seal data block holds tens of thousands of zero units: size the chain once and build
  // every text in place, rather than growing and moving one item at a time.
  std::size_t zeros = 0;
  for (std::size_t i = 0; i < units; ++i) zeros += unitAt(i) == 0;
  AcResBufChain chain;
  chain.reserve(zeros + 1);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= units; ++i) {
    if (i < units && unitAt(i) != 0) continue;
    AcResBuf& item = chain.emplace_back();
    item.restype = kSplitStringGroupCode;
    item.text.resize(i - start);
    for (std::size_t k = start; k < i; ++k) item.text[k - start] = unitAt(k);
    start = i + 1;
  }
  return chain;
}

SplitStringRead DecodeSplitString(const AcResBufChain& chain, std::span<std::uint8_t> destination) {
  SplitStringRead result;
  for (const AcResBuf& item : chain) {
    if (item.restype != kSplitStringGroupCode) {
      result.wellFormed = false;
      return result;
    }
  }
  std::size_t at = 0;
  const std::size_t end = destination.size();
  // Writes one unit, or as much of it as fits; answers false once the destination is full.
  auto put = [&](char16_t unit) {
    if (at >= end) return false;
    destination[at++] = static_cast<std::uint8_t>(unit & 0xFF);
    if (at >= end) return unit >> 8 == 0;  // an odd-sized destination ends with the low byte
    destination[at++] = static_cast<std::uint8_t>(unit >> 8);
    return true;
  };
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i > 0 && !put(0)) {
      result.truncated = true;
      break;
    }
    const std::u16string& text = chain[i].text;
    const std::size_t fits = std::min(text.size(), (end - std::min(at, end) + 1) / 2);
    bool full = false;
    for (std::size_t u = 0; u < fits; ++u) {
      if (!put(text[u])) {
        full = true;
        break;
      }
    }
    if (full || fits < text.size()) {
      result.truncated = true;
      break;
    }
  }
  result.bytes = at;
  return result;
}

}  // namespace storage
