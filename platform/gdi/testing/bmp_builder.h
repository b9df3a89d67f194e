// Test helper: writes BMP bytes field by field, independently of the codec under test, so tests
// can make every header variant and every kind of damage.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace platform::gdi::testing {

struct BmpLayout {
  std::int32_t width = 3;
  std::int32_t height = 2;  // negative: rows top-down
  std::uint16_t bitCount = 24;
  std::uint16_t planes = 1;
  std::uint32_t headerSize = 40;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks = {};// written after a 40-byte header, or inside a longer one
  std::int64_t pixelOffset = -1;     // -1: right after the headers
  std::uint32_t colorsUsed = 0;
  std::int32_t pelsPerMeter = 3780;
  bool fileHeader = true;            // false: a packed bitmap (header and rows only)
  std::int64_t rowsWritten = -1;     // -1: every row; fewer make a header that lies about the size
};

// The colour of pixel (x, y), y counted from the top of the picture.
using PixelSource = std::function<Color(int x, int y)>;

// A colour that differs for every pixel, so a swapped or shifted pixel shows.
Color PatternColor(int x, int y);

std::vector<std::uint8_t> BuildBmp(const BmpLayout& layout, const PixelSource& pixel = PatternColor);

}  // namespace platform::gdi::testing
