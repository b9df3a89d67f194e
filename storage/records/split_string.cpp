#include "storage/records/split_string.h"

#include <algorithm>
#include <cstring>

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

bool SplitStringDecoder::put(char16_t unit) {
  const std::size_t end = destination_.size();
  if (at_ >= end) return false;
  destination_[at_++] = static_cast<std::uint8_t>(unit & 0xFF);
  if (at_ >= end) return unit >> 8 == 0;  // an odd-sized destination ends with the low byte
  destination_[at_++] = static_cast<std::uint8_t>(unit >> 8);
  return true;
}

void SplitStringDecoder::add(const AcResBuf& item, std::size_t count) {
  if (count == 0) return;
  if (item.restype != kSplitStringGroupCode) wellFormed_ = false;
  // Past a refusal or the end of the destination, the items are only checked.
  if (!wellFormed_ || truncated_) return;
  const std::u16string& text = item.text;
  // A run of empty texts is one zero unit per text (none before the very first item).
  if (text.empty() && count > 1) {
    const std::size_t zeros = count - (items_ > 0 ? 0 : 1);
    const std::size_t end = destination_.size();
    if (at_ <= end && zeros <= (end - at_) / 2) {
      std::memset(destination_.data() + at_, 0, 2 * zeros);
      at_ += 2 * zeros;
      items_ += count;
      return;
    }
  }
  for (std::size_t n = 1; n < count && !truncated_; ++n) addOne(text);
  if (!truncated_) addOne(text);
}

void SplitStringDecoder::addOne(const std::u16string& text) {
  const std::size_t end = destination_.size();
  // The common case, the separating zero and the whole text fit: no check per unit.
  if (const std::size_t need = (items_ > 0 ? 2 : 0) + 2 * text.size(); at_ <= end && need <= end - at_) {
    std::uint8_t* out = destination_.data() + at_;
    if (items_++ > 0) {
      *out++ = 0;
      *out++ = 0;
    }
    for (char16_t unit : text) {
      *out++ = static_cast<std::uint8_t>(unit & 0xFF);
      *out++ = static_cast<std::uint8_t>(unit >> 8);
    }
    at_ += need;
    return;
  }
  if (items_++ > 0 && !put(0)) {
    truncated_ = true;
    return;
  }
  const std::size_t fits = std::min(text.size(), (end - std::min(at_, end) + 1) / 2);
  for (std::size_t u = 0; u < fits; ++u) {
    if (!put(text[u])) {
      truncated_ = true;
      return;
    }
  }
  if (fits < text.size()) truncated_ = true;
}

SplitStringRead SplitStringDecoder::finish(bool keep) {
  SplitStringRead result;
  if (!wellFormed_ || !keep) {
    std::fill(destination_.begin(), destination_.begin() + static_cast<std::ptrdiff_t>(at_), std::uint8_t{0});
    result.wellFormed = wellFormed_;
    return result;
  }
  result.bytes = at_;
  result.truncated = truncated_;
  return result;
}

SplitStringRead DecodeSplitString(const AcResBufChain& chain, std::span<std::uint8_t> destination) {
  SplitStringDecoder decoder(destination);
  for (const AcResBuf& item : chain) decoder.add(item);
  return decoder.finish();
}

}  // namespace storage
