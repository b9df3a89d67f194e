/*
 * Checks sample indices from each range of the palette against their RGB, with the black given for
 * 0, 256 and negative indices, and the unpacking of a true colour.
 */
#include "render/color_index.h"

#include <gtest/gtest.h>

namespace render {
namespace {

TEST(IndexColor, PaletteEntries) {
  struct Case {
    int index;
    Rgb rgb;
  };
  const Case cases[] = {
      {1, {255, 0, 0}},      {2, {255, 255, 0}},   {5, {0, 0, 255}},     {7, {0, 0, 0}},  // black on white paper
      {8, {128, 128, 128}},  {10, {255, 0, 0}},    {11, {255, 128, 128}}, {30, {255, 128, 0}},
      {90, {0, 255, 0}},     {12, {204, 0, 0}},    {250, {51, 51, 51}},  {255, {255, 255, 255}},
      {0, {0, 0, 0}},        {256, {0, 0, 0}},     {-3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Rgb got = IndexColor(c.index);
    // The message prints the components as numbers, since uint8_t would stream as characters.
    EXPECT_EQ(got, c.rgb) << "index " << c.index << " gave " << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
  EXPECT_EQ(TrueColor(0x12AB34), (Rgb{0x12, 0xAB, 0x34}));
}

}  // namespace
}  // namespace render
