// The split-string encoding: how raw bytes travel in an XRecord as a chain of group-1 texts.
//
// The bytes are read as little-endian 16-bit units (an odd count gets one zero byte added).
// The first text holds the units up to the first zero unit, and every zero unit starts one
// more text, so a block with k zero units becomes k + 1 texts (the last one possibly empty)
// and the zero units themselves are not stored. Reading joins the texts with one zero unit
// between neighbours. docs/seal-record-format.md describes it for readers of drawings.
// Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/db/xrecord.h"

namespace storage {

inline constexpr int kSplitStringGroupCode = 1;

// The chain for `bytes`.
AcResBufChain EncodeSplitString(std::span<const std::uint8_t> bytes);

// What a read produced.
struct SplitStringRead {
  std::size_t bytes = 0;   // bytes written to the destination (always even, or the whole destination)
  bool truncated = false;  // the chain held more than the destination could take
  bool wellFormed = true;  // false when an item is not a group-1 text (nothing is written then)
};

// Rebuilds the units into `destination`, which the caller has zeroed. Never writes past its
// end: a longer chain is cut there (truncated = true). A chain holding any item other than a
// group-1 text is refused as a whole, because such a chain was not written by this encoding.
SplitStringRead DecodeSplitString(const AcResBufChain& chain, std::span<std::uint8_t> destination);

// The same decoding, fed one item at a time (AcDbXrecord::visitRbChain), so that a chain of
// tens of thousands of items is never held whole. The result is DecodeSplitString's for the
// items added: a refused chain leaves the destination zeroed, as the caller gave it.
class SplitStringDecoder {
 public:
  explicit SplitStringDecoder(std::span<std::uint8_t> destination) : destination_(destination) {}
  // Adds `item` `count` times in a row (runs of empty texts come that way).
  void add(const AcResBuf& item, std::size_t count = 1);
  // Ends the read. With `keep` false (the chain could not be read to its end) everything
  // written is taken back, as for a refused chain, and nothing is reported.
  SplitStringRead finish(bool keep = true);

 private:
  void addOne(const std::u16string& text);
  // Writes one unit, or as much of it as fits; false once the destination is full.
  bool put(char16_t unit);
  std::span<std::uint8_t> destination_;
  std::size_t at_ = 0;
  std::size_t items_ = 0;
  bool truncated_ = false;
  bool wellFormed_ = true;
};

}  // namespace storage
