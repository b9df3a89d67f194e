// The default seal picture: a red round seal with a five-pointed star, drawn by our own code.
// The seal service shows it when the cloud platform has no picture for a seal. It is drawn in
// pure red (255, 0, 0) on white without smoothing, so the seal colour setting recolours all of
// its ink and the run-length encoder reads every ink pixel as ink.
// platform/picture/data/default_seal.png is this picture at the default size, for tools and
// people that want the file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace picture {

inline constexpr int kDefaultSealSize = 400;

// A 24-bit square picture of `size` pixels (at least 100), 400 dots per inch.
platform::gdi::Bitmap DrawDefaultSeal(int size = kDefaultSealSize);

// The default picture as a 40-byte bitmap header followed by its bottom-up rows, the form in
// which the image codec's LoadBitmap takes a bitmap.
std::vector<std::uint8_t> DefaultSealDib();

}  // namespace picture
