// Colours of a drawing: the 256 colour indices of the CAD palette as RGB, and the colour an
// entity shows (its own, its layer's, or the block reference's).
#pragma once

#include <cstdint>

namespace render {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

// The RGB of a colour index 1..255. Index 7 (white or black by background) is black, as it
// shows on the report's white paper; 0 and 256 (by block, by layer) and anything out of range
// are black too, the caller resolves them first.
Rgb IndexColor(int index);

// A true colour value (group 420: 0xRRGGBB).
inline Rgb TrueColor(std::int64_t value) {
  return {static_cast<std::uint8_t>((value >> 16) & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
          static_cast<std::uint8_t>(value & 0xFF)};
}

}  // namespace render
