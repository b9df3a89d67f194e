// Painting seal pictures into the image codec: the run-length seal picture in the seal colour,
// and the recolouring of pictures that come as BMP or PNG.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/image/vemo_image.h"

namespace sealservice {

// The picture bytes decoded as a run-length seal picture into image, ink in sealColor
// (0x00BBGGRR) and background white. Dots per inch: 400, or pixels * 25.4 / millimetres
// (truncated) when both millimetre sizes are non-zero. False, with the reason in *error, when
// the bytes are not such a picture or the image cannot be made.
bool DecodeRunLengthInto(std::span<const uint8_t> picture, uint32_t widthMm, uint32_t heightMm, uint32_t sealColor,
                         CVEMO_Image& image, std::string* error = nullptr);

// Sets every pure red pixel (255, 0, 0) to sealColor; other pixels stay.
void Recolour(CVEMO_Image& image, uint32_t sealColor);

// The picture key of cloud pictures is usable: exactly 16 printable ASCII characters.
bool IsUsablePictureKey(const std::string& key);

// Decrypts a cloud picture: Base64, then AES-128 ECB block by block in place under key (which
// must be usable); no padding is removed. False when the text is not Base64.
bool DecryptCloudPicture(const char* base64Text, const std::string& key, std::string& plain);

}  // namespace sealservice
