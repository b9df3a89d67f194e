// What the verification dialog shows of one seal, read out of a stored seal record (the
// fixed-size little-endian record kept in the drawing; docs/dialogs.md lists the offsets this
// file reads). A record shorter than a field leaves that field empty, so a damaged or short
// record never reads past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ui {

// Size of a current seal record and the offset of the validity flag the verify command sets.
inline constexpr size_t kSealRecordSize = 73736;
inline constexpr size_t kValidFlagOffset = 73728;

struct SealDetails {
  bool valid = false;
  std::u16string signName;
  std::u16string signType;
  std::u16string signCode;
  std::u16string company;
  std::u16string creditCode;
  std::u16string validFrom;  // from the earliest layout's place when the version text is empty
  std::u16string validTo;
  std::u16string version;
  int64_t signtime = 0;      // seconds since 1970-01-01 UTC
};

SealDetails ReadSealDetails(std::span<const uint8_t> record);

// "%04d-%02d-%02d %02d:%02d:%02d" of |time| in local time, or empty when it cannot be converted.
std::u16string FormatSignTime(int64_t time);

}  // namespace ui
