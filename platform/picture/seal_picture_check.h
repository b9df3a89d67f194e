// Checks that a run-length seal picture is what its header says before it goes onto a key.
//
// The picture starts with a 22-byte header: 13 letters or digits, the width and the height as
// four-byte fields of three or four ASCII digits (a three-digit value is followed by a zero
// byte), then "3". The run-length codes follow, one row after another, each row ended by 0x00.
// A picture is accepted when width and height lie in 100..9999, it fits the 51200-byte picture
// field of the seal record, it has exactly `height` rows and no row runs past `width`.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace picture {

// Empty when the picture is sound; otherwise what is wrong with it.
std::string CheckRunLengthPicture(std::span<const std::uint8_t> picture);

}  // namespace picture
