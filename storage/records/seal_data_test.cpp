/*
 * Tests ReadSealData on a seal written by WriteTestSeal and on raw earliest-layout data. Also
 * tests its refusal of declared signature lengths that the stored bytes cannot hold.
 */
#include "storage/records/seal_data.h"

#include <gtest/gtest.h>

#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_status.h"
#include "storage/records/testing/storage_fixture.h"

namespace storage {
namespace {

using Bytes = std::vector<std::uint8_t>;

class SealDataTest : public testing::StorageTest {};

TEST_F(SealDataTest, ReadsRecordAndSignatureOfBothLayouts) {
  SealRecord written;
  ASSERT_EQ(WriteTestSeal(u"SIGN_DICT0", written, 300), 0);
  SealRecord record;
  Bytes signature;
  ASSERT_EQ(ReadSealData(u"SIGN_DICT0", record, signature), 0);
  EXPECT_TRUE(std::equal(written.bytes().begin(), written.bytes().end(), record.bytes().begin()));
  ASSERT_EQ(signature.size(), 300u);
  EXPECT_EQ(signature[0], 1);
  EXPECT_EQ(signature[3], 0);
  // The checks expect bytes of i * 7 + 1 cut to eight bits, with a zero at index 3, so zeros
  // inside the signature must survive.
  EXPECT_EQ(signature[299], static_cast<std::uint8_t>(299 * 7 + 1));

  SealRecord old(kEarliestLayout);
  old.setSignatureLength(3);
  // The data is sized 2 * (kEarliestSealRecordSize + 3), the span a record and a 3-byte signature
  // take when written. The signature sits at kEarliestSignatureOffset inside it.
  Bytes data(2 * (kEarliestSealRecordSize + 3), 0);
  std::copy(old.bytes().begin(), old.bytes().end(), data.begin());
  data[kEarliestSignatureOffset] = 'a';
  data[kEarliestSignatureOffset + 1] = 'b';
  data[kEarliestSignatureOffset + 2] = 'c';
  StoreRawSeal(u"SIGN_DICT1", data);
  ASSERT_EQ(ReadSealData(u"SIGN_DICT1", record, signature), 0);
  EXPECT_TRUE(record.isEarliestLayout());
  EXPECT_EQ(signature, (Bytes{'a', 'b', 'c'}));
}

TEST_F(SealDataTest, RefusesSignaturesTheStoredDataCannotHold) {
  struct Case {
    const char* name;
    std::uint32_t declared;
    std::size_t storedSignature;
  };
  // The three refusals: 102401 exceeds the 102400-byte maximum, 500 declared with 100 stored runs
  // past the data, and 0xFFFFFFF0 fails the maximum check.
  const Case cases[] = {
      {"longer than the key's buffer", 102401, 102401},
      {"running past the stored data", 500, 100},
      {"a length near 2^32", 0xFFFFFFF0u, 0},
  };
  for (const auto& c : cases) {
    SealRecord r;
    r.setVersion(kRecordVersion);
    r.setSignatureLength(c.declared);
    Bytes data(kSignatureOffset + c.storedSignature, 0);
    std::copy(r.bytes().begin(), r.bytes().end(), data.begin());
    std::fill(data.begin() + kSignatureOffset, data.end(), 0x55);
    StoreRawSeal(u"SIGN_DICT0", data);
    SealRecord record;
    // Starts non-empty to show that a refusal still leaves it cleared.
    Bytes signature{1};
    EXPECT_EQ(ReadSealData(u"SIGN_DICT0", record, signature), kStatusRecordUnreadable) << c.name;
    EXPECT_TRUE(signature.empty()) << c.name;
  }
  SealRecord record;
  Bytes signature;
  // A slot never written gives the lookup's status, not 11.
  EXPECT_EQ(ReadSealData(u"SIGN_DICT5", record, signature), Acad::eKeyNotFound);
}

}  // namespace
}  // namespace storage
