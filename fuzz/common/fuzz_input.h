// Small helpers the fuzz entry points share: a reader that takes typed pieces off the front of
// a fuzz input, and a host frontend that swallows alerts and prints without keeping them (the
// default one records every alert, which would grow without end over millions of runs).
// Header-only; each entry point owns its objects for one input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/runtime/frontend.h"

namespace fuzzing {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t remaining() const { return size_ - pos_; }
  // One byte, or 0 when the input is used up.
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Up to `count` bytes as a narrow text.
  std::string Bytes(std::size_t count) {
    count = std::min(count, remaining());
    std::string out(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return out;
  }
  // A piece whose length is given by the next byte (0..255).
  std::string ShortPiece() { return Bytes(Byte()); }
  // Everything not taken yet.
  std::string Rest() { return Bytes(remaining()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Bytes read as little-endian UTF-16 units; an odd last byte is dropped.
inline std::u16string AsUtf16(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                    (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return text;
}

class SilentFrontend final : public HostFrontend {
 public:
  std::optional<std::u16string> readInput(std::u16string_view, InputKind) override { return std::nullopt; }
  bool inputExhausted() const override { return true; }
  void print(std::u16string_view) override {}
  void alert(std::u16string_view) override {}
  int messageBox(std::u16string_view, std::u16string_view, unsigned) override { return HOST_IDOK; }
};

}  // namespace fuzzing
