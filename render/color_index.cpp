/*
 * Maps CAD colour indices to RGB: 1..9 from a fixed table, 10..249 computed from hue, brightness
 * and saturation by the usual HSV-to-RGB conversion, 250..255 from six greys, and everything else
 * black.
 */
#include "render/color_index.h"

#include <cmath>

namespace render {

namespace {

// Indices 10..249 run through 24 hues in steps of 15 degrees; within a hue the last digit
// picks a brightness (0-1, 2-3, ... 8-9 darker and darker) and, when odd, half saturation.
Rgb HueColor(int index) {
  // Example: index 11 is hue 0, shade 1, so value 1.0 and saturation 0.5; sector 0 with f = 0
  // gives r = 1, g = b = 0.5, and lround(127.5) makes it 255,128,128.
  const int hue = (index - 10) / 10;
  const int shade = index % 10;
  static constexpr double kBrightness[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
  const double value = kBrightness[shade / 2];
  const double saturation = shade % 2 ? 0.5 : 1.0;
  // h counts 60-degree sectors. Index 30 (hue 2) gives h = 0.5, so sector 0 with f = 0.5, which at
  // full saturation is orange 255,128,0.
  const double h = hue * 15.0 / 60.0;
  const int sector = static_cast<int>(std::floor(h)) % 6;
  const double f = h - std::floor(h);
  const double p = value * (1 - saturation);
  const double q = value * (1 - saturation * f);
  const double t = value * (1 - saturation * (1 - f));
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
  }
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  return {byte(r), byte(g), byte(b)};
}

}  // namespace

Rgb IndexColor(int index) {
  static constexpr Rgb kFirst[10] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0}, {0, 255, 0},    {0, 255, 255},
                                     {0, 0, 255},   {255, 0, 255}, {0, 0, 0},     {128, 128, 128}, {192, 192, 192}};
  static constexpr Rgb kGreys[6] = {{51, 51, 51}, {91, 91, 91}, {132, 132, 132}, {173, 173, 173}, {214, 214, 214}, {255, 255, 255}};
  if (index >= 1 && index <= 9) return kFirst[index];
  if (index >= 10 && index <= 249) return HueColor(index);
  if (index >= 250 && index <= 255) return kGreys[index - 250];
  return {0, 0, 0};
}

}  // namespace render
