/*
 * Pulls the texts, validity flag and signing time that the verification dialog shows out of a raw
 * seal record, and formats the signing time. Each field is checked against the record's length, so
 * a short record yields empty fields. The version text chooses which of two layouts supplies the
 * validity dates.
 */
#include "ui/seal_details.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/local_time.h"

namespace ui {
namespace {

// Offsets and widths in bytes of the fields the dialog shows.
struct Field {
  size_t offset;
  size_t width;
};
constexpr Field kSignName{8288, 128};
constexpr Field kSignCode{8416, 136};
constexpr Field kSignType{8552, 128};
constexpr Field kCompany{8680, 128};
constexpr Field kCreditCode{8808, 152};
constexpr size_t kSignTimeOffset = 8960;
constexpr Field kValidFrom{21352, 128};
constexpr Field kValidTo{21480, 152};
constexpr Field kVersion{73658, 16};
// Records of the earliest layout (no version text) keep their validity texts here.
constexpr Field kEarliestValidFrom{17256, 128};
constexpr Field kEarliestValidTo{17384, 128};

// A zero-terminated UTF-16LE text of at most |field.width| bytes.
std::u16string Text(std::span<const uint8_t> record, Field field) {
  std::u16string text;
  if (field.offset >= record.size()) return text;
  const size_t end = std::min(record.size(), field.offset + field.width);
  // The at + 1 < end test keeps both bytes of a unit inside the record and the field, so an odd
  // trailing byte is dropped.
  for (size_t at = field.offset; at + 1 < end; at += 2) {
    const char16_t unit = static_cast<char16_t>(record[at] | (record[at + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

}  // namespace

SealDetails ReadSealDetails(std::span<const uint8_t> record) {
  SealDetails details;
  details.valid = record.size() > kValidFlagOffset && record[kValidFlagOffset] != 0;
  details.signName = Text(record, kSignName);
  details.signType = Text(record, kSignType);
  details.signCode = Text(record, kSignCode);
  details.company = Text(record, kCompany);
  details.creditCode = Text(record, kCreditCode);
  details.version = Text(record, kVersion);
  // An empty version, which also happens when the record is too short to reach it, selects the
  // earliest layout's validity offsets.
  const bool earliest = details.version.empty();
  details.validFrom = Text(record, earliest ? kEarliestValidFrom : kValidFrom);
  details.validTo = Text(record, earliest ? kEarliestValidTo : kValidTo);
  if (record.size() >= kSignTimeOffset + 8) {
    uint64_t raw = 0;
    // Bytes are taken from the eighth down to the first, so they are read little-endian: 00 F1 53
    // 65 00 00 00 00 gives 1700000000.
    for (int i = 7; i >= 0; --i) raw = (raw << 8) | record[kSignTimeOffset + static_cast<size_t>(i)];
    details.signtime = static_cast<int64_t>(raw);
  }
  return details;
}

std::u16string FormatSignTime(int64_t time) {
  const auto local = platform::ToLocalTime(time);
  if (!local) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local->tm_year + 1900, local->tm_mon + 1,
                local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec);
  // The formatted text is ASCII only, so each byte widens to one UTF-16 unit.
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace ui
