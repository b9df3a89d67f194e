/*
 * Separates what a seal record states from what verification proved. ReadClaims copies the
 * record's texts and signing time out of the parsed seal details. ProvenTime keeps the verifier's
 * signed time and its source next to the claimed time. CompareWithSeal then lists each field where
 * the record disagrees with the seal the signature binds. For validity bounds it allows a spread
 * of 26 hours, because the record's texts have no time zone.
 */
#include "workflows/seal_claims.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/os/codepage.h"
#include "sealservice/seal_types.h"
#include "support/helpers.h"
#include "ui/seal_details.h"
#include "workflows/iso_time.h"

namespace workflows {
namespace {

// Time zones lie between UTC-12 and UTC+14.
constexpr std::int64_t kZoneSpread = 26 * 3600;

// "YYYY/MM/DD HH:MM:SS" (or with '-') read as local time; nothing when it is not that.
std::optional<std::int64_t> LocalTimeText(const std::u16string& text) {
  const std::string narrow = platform::Utf16ToUtf8Lossy(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char s1 = 0, s2 = 0;
  // All eight fields must convert; a text without the time part fails.
  if (std::sscanf(narrow.c_str(), "%4d%c%2d%c%2d %2d:%2d:%2d", &year, &s1, &month, &s2, &day, &hour, &minute,
                  &second) != 8)
    return std::nullopt;
  // Both separators must be the same, either both '/' or both '-'; mixed separators fail.
  if ((s1 != '/' && s1 != '-') || s2 != s1) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Leaves it to mktime whether daylight saving applies.
  tm.tm_isdst = -1;
  const std::time_t time = std::mktime(&tm);
  // Only mktime's failure value is rejected. Out-of-range fields are normalised by mktime rather
  // than refused, so month 13 rolls into the next year.
  if (time == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(time);
}

std::int64_t Distance(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

}  // namespace

SealClaims ReadClaims(std::span<const std::uint8_t> record) {
  const ui::SealDetails details = ui::ReadSealDetails(record);
  SealClaims claims;
  claims.signName = details.signName;
  claims.signType = details.signType;
  claims.signCode = details.signCode;
  claims.company = details.company;
  claims.creditCode = details.creditCode;
  claims.validFrom = details.validFrom;
  claims.validTo = details.validTo;
  claims.signTime = details.signtime;
  return claims;
}

TimeFacts ProvenTime(const sealservice::VerifyRecord& verdict, std::int64_t claimedTime) {
  TimeFacts time;
  time.claimedTime = claimedTime;
  // With no signed time, or a source other than 1 or 2, the facts carry only the claimed time.
  if (verdict.signedTime == 0 || (verdict.timeSource != 1 && verdict.timeSource != 2)) return time;
  time.source = verdict.timeSource == 2 ? TimeSource::kTimeStamp : TimeSource::kSigner;
  time.signedTime = verdict.signedTime;
  if (time.source == TimeSource::kTimeStamp) time.authority = verdict.timeStampAuthority;
  // The comparison is strict: a gap exactly equal to the tolerance still counts as matching.
  time.claimDiffers = Distance(claimedTime, time.signedTime) > kTimeClaimTolerance;
  return time;
}

void CompareWithSeal(const sealservice::VerifyRecord& verdict, int keyType, SealClaims& claims) {
  // Cleared first so that repeated calls do not pile up; a verdict without a seal leaves the list
  // empty.
  claims.differences.clear();
  if (verdict.sealPresent == 0) return;
  auto differ = [&](const char* field, const std::u16string& claim, const std::u16string& seal) {
    claims.differences.push_back({field, claim, seal});
  };
  if (claims.signName != verdict.sealName) differ("signName", claims.signName, verdict.sealName);
  const std::u16string kind = sealKindName(sealservice::SealTypeCode(verdict.sealType, keyType));
  // The seal side shows the derived kind followed by the raw type in full-width parentheses.
  if (claims.signType != kind) differ("signType", claims.signType, kind + u"（" + verdict.sealType + u"）");
  struct Bound {
    const char* field;
    const std::u16string& claim;
    std::int64_t seal;
  };
  for (const Bound& b : {Bound{"validFrom", claims.validFrom, verdict.sealValidFrom},
                         Bound{"validTo", claims.validTo, verdict.sealValidTo}}) {
    // A seal bound of 0 is not compared.
    if (b.seal == 0) continue;
    const std::optional<std::int64_t> claimed = LocalTimeText(b.claim);
    // With a spread of 93600 seconds, a claim read in UTC+8 that is 28800 seconds off the seal's
    // UTC bound still matches. A claim that cannot be parsed always differs.
    if (claimed && Distance(*claimed, b.seal) <= kZoneSpread) continue;
    const std::string seal = IsoUtcTime(b.seal);
    // The ISO text is widened byte by byte, so it is expected to be ASCII.
    differ(b.field, b.claim, std::u16string(seal.begin(), seal.end()));
  }
}

}  // namespace workflows
