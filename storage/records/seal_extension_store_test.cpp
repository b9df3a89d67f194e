/*
 * Checks the extension store against a drawing. The first test round-trips several slots through a
 * reopen and also covers replacement, listing and removal. The second writes malformed XRecord
 * chains straight into an existing record, and each must be refused with both outputs emptied.
 */
#include "storage/records/seal_extension_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/db/dictionary.h"
#include "host/db/xrecord.h"
#include "storage/records/testing/storage_fixture.h"

namespace storage {
namespace {

class SealExtensionStoreTest : public testing::StorageTest {};

// Consecutive values wrapping past 255: Bytes(300, 0xF0) runs 0xF0..0xFF and then on from 0x00.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

TEST_F(SealExtensionStoreTest, WhatIsWrittenReadsBackAcrossASaveUntilItIsRemoved) {
  // 300 bytes take three chunks; zero bytes and 0xFF survive.
  const std::vector<std::uint8_t> extension = Bytes(300, 0xF0), signature = Bytes(5, 0);
  ASSERT_EQ(WriteSealExtension(db(), u"SIGN_DICT0", extension, signature), Acad::eOk);
  ASSERT_EQ(WriteSealExtension(db(), u"SIGN_DICT1", Bytes(3, 1), Bytes(1, 2)), Acad::eOk);
  // The second write to the same slot must leave only its own bytes, as read back below.
  ASSERT_EQ(WriteSealExtension(db(), u"SIGN_DICT1", Bytes(4, 9), Bytes(2, 8)), Acad::eOk);  // replaced
  // The reads below go to the reopened drawing, not to the objects just written.
  ReopenDrawing();

  std::vector<std::uint8_t> readExtension, readSignature;
  ASSERT_EQ(ReadSealExtension(db(), u"SIGN_DICT0", readExtension, readSignature), Acad::eOk);
  EXPECT_EQ(readExtension, extension);
  EXPECT_EQ(readSignature, signature);
  ASSERT_EQ(ReadSealExtension(db(), u"SIGN_DICT1", readExtension, readSignature), Acad::eOk);
  EXPECT_EQ(readExtension, Bytes(4, 9));
  EXPECT_EQ(readSignature, Bytes(2, 8));
  // Both slots are listed once, though SIGN_DICT1 was written twice.
  EXPECT_EQ(ListSealExtensions(db()), (std::vector<std::u16string>{u"SIGN_DICT0", u"SIGN_DICT1"}));

  EXPECT_EQ(RemoveSealExtension(db(), u"SIGN_DICT0"), Acad::eOk);
  EXPECT_EQ(ReadSealExtension(db(), u"SIGN_DICT0", readExtension, readSignature), Acad::eKeyNotFound);
  // A second removal finds no entry and reports eKeyNotFound instead of succeeding again.
  EXPECT_EQ(RemoveSealExtension(db(), u"SIGN_DICT0"), Acad::eKeyNotFound);
  EXPECT_EQ(ListSealExtensions(db()), std::vector<std::u16string>{u"SIGN_DICT1"});
}

TEST_F(SealExtensionStoreTest, ChainsOfAnotherFormAreRefused) {
  // This write creates the dictionary and the XRecord whose id the cases overwrite below.
  ASSERT_EQ(WriteSealExtension(db(), u"SIGN_DICT0", Bytes(2, 1), Bytes(1, 1)), Acad::eOk);
  AcDbObjectId dictId;
  {
    AcDbObjectPointer<AcDbDictionary> nod(db()->namedObjectsDictionaryId(), AcDb::kForRead);
    ASSERT_EQ(nod->getAt(kExtensionDictName, dictId), Acad::eOk);
  }
  AcDbObjectId xrecId;
  {
    AcDbObjectPointer<AcDbDictionary> dict(dictId, AcDb::kForRead);
    ASSERT_EQ(dict->getAt(u"SIGN_DICT0", xrecId), Acad::eOk);
  }
  auto text = [](int code, std::u16string value) { return AcResBuf::makeText(code, std::move(value)); };
  auto count = [](int code, long long n) { return AcResBuf::makeInt(code, n); };
  struct Case {
    const char* what;
    AcResBufChain chain;
  };
  const std::u16string marker = kExtensionDictName;
  // Each case breaks one ChainReader rule: the marker, the first count against its chunks,
  // overflow of a count, odd or non-hex chunks, a missing signature, a trailing item, or a
  // negative count.
  const Case cases[] = {
      {"another marker", {text(1, u"OTHER"), count(90, 1), text(310, u"AB"), count(91, 1), text(310, u"CD")}},
      {"fewer bytes than counted", {text(1, marker), count(90, 2), text(310, u"AB"), count(91, 1), text(310, u"CD")}},
      {"more bytes than counted", {text(1, marker), count(90, 1), text(310, u"ABAB"), count(91, 1), text(310, u"CD")}},
      {"an odd chunk", {text(1, marker), count(90, 1), text(310, u"ABC"), count(91, 1), text(310, u"CD")}},
      {"a chunk that is not hexadecimal",
       {text(1, marker), count(90, 1), text(310, u"XY"), count(91, 1), text(310, u"CD")}},
      {"no signature", {text(1, marker), count(90, 1), text(310, u"AB")}},
      {"a value after the signature",
       {text(1, marker), count(90, 1), text(310, u"AB"), count(91, 1), text(310, u"CD"), text(1, u"more")}},
      {"a negative count", {text(1, marker), count(90, -1), count(91, 1), text(310, u"CD")}},
  };
  for (const Case& c : cases) {
    {
      // Scoped so the XRecord is closed before ReadSealExtension opens it for reading.
      AcDbObjectPointer<AcDbXrecord> xrec(xrecId, AcDb::kForWrite);
      ASSERT_EQ(xrec->setFromRbChain(c.chain), Acad::eOk) << c.what;
    }
    // Non-empty on entry, so the check below proves that the failing read clears them.
    std::vector<std::uint8_t> extension{1}, signature{1};
    EXPECT_EQ(ReadSealExtension(db(), u"SIGN_DICT0", extension, signature), Acad::eInvalidInput) << c.what;
    EXPECT_TRUE(extension.empty() && signature.empty()) << c.what;
  }
}

}  // namespace
}  // namespace storage
