/*
 * Checks ReadSealDetails against records cut to various lengths and against over-long texts, and
 * checks FormatSignTime against fixed times in a set time zone.
 */
#include "ui/seal_details.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "ui/testing/ui_fixture.h"

namespace ui {
namespace {

TEST(SealDetails, ShortOrOddRecordsNeverReadPastTheirEnd) {
  struct Case {
    const char* name;
    size_t size;
    std::u16string signName;
    std::u16string validFrom;
    bool valid;
  };
  testing::RecordFields fields;
  // At 8288 + 5 bytes the name field holds two whole units and one stray byte. At 69640 bytes the
  // version lies past the end, so the earliest layout's validity offsets are read and validFrom is
  // expected empty.
  const Case cases[] = {
      {"full record", kSealRecordSize, fields.signName, fields.validFrom, true},
      {"empty", 0, u"", u"", false},
      {"cut inside the seal name", 8288 + 5, u"合同", u"", false},
      {"cut before the validity texts", 9000, fields.signName, u"", false},
      {"earliest layout size", 69640, fields.signName, u"", false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> full = testing::MakeRecord(fields);
    full.resize(c.size);
    const SealDetails d = ReadSealDetails(full);
    EXPECT_EQ(d.signName, c.signName) << c.name;
    EXPECT_EQ(d.validFrom, c.validFrom) << c.name;
    EXPECT_EQ(d.valid, c.valid) << c.name;
  }
}

TEST(SealDetails, TextsStopAtTheirFieldWidthWithoutTerminator) {
  testing::RecordFields fields;
  fields.signName = std::u16string(80, u'印');  // wider than the 64 units of the field
  const SealDetails d = ReadSealDetails(testing::MakeRecord(fields));
  EXPECT_EQ(d.signName.size(), 64u);
}

TEST(SealDetails, SignTimeIsFormattedInLocalTime) {
  // TZ and tzset fix local time at UTC+8, so time 0 reads 08:00. TZ is set back to UTC afterwards
  // for later tests.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  EXPECT_EQ(FormatSignTime(0), u"1970-01-01 08:00:00");
  EXPECT_EQ(FormatSignTime(1700000000), u"2023-11-15 06:13:20");
  EXPECT_EQ(FormatSignTime(INT64_MAX), u"") << "not convertible";
  setenv("TZ", "UTC", 1);
  tzset();
}

}  // namespace
}  // namespace ui
