/*
 * Tests the seal slots of the named-object dictionary. This covers a seal written through
 * WriteSealRecord reading back byte for byte after reopening, and information text being cut into
 * fields. It also covers slot numbering and listing, removal of seals and text records, statuses
 * and alerts without a working database, and saving with the current layer restored. A record that
 * cannot be stored must take its picture back. The fixture writes a full seal with a 200 x 100
 * test picture, or adds a bare slot without a picture.
 */
#include "storage/records/seal_dictionary.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/db/dictionary.h"
#include "host/db/raster_image.h"
#include "host/db/xrecord.h"
#include "storage/placement/picture_files.h"
#include "storage/placement/seal_layer.h"
#include "storage/records/seal_record.h"
#include "storage/records/seal_record_writer.h"
#include "storage/records/testing/storage_fixture.h"

namespace storage {
namespace {

using Bytes = std::vector<std::uint8_t>;

class SealDictionaryTest : public testing::StorageTest {
 protected:
  // Writes a full seal into slot `name`: a 60 x 60 box from (10, 10), the key text, a writer for a
  // 200 x 100 picture, and the @-separated items in `info`. Returns WriteSealRecord's status, with
  // `record` filled over what the caller set.
  int WriteSeal(std::u16string_view name, SealRecord& record, const Bytes& signature,
                std::u16string_view info = u"CODE1@1@x@x@42@Seal name@x@Company@Credit@2020-01-01@2030-01-01") {
    platform::gdi::Bitmap picture = testing::TestSealPicture(200, 100);
    BitmapBmpWriter writer(picture);
    SealRecordInput input;
    input.insertionPoint = {10, 10, 0};
    input.secondPoint = {70, 70, 0};
    input.name = name;
    input.sealInfo = info;
    input.keyText = u"{\"keytype\":1}";
    input.signature = signature;
    input.picture = &writer;
    return WriteSealRecord(input, record);
  }

  // Adds slot `name` holding an XRecord with a short text, without a picture.
  void AddBareSlot(std::u16string_view name) {
    AcDbDictionary* nod = nullptr;
    ASSERT_EQ(acdbOpenObject(nod, db()->namedObjectsDictionaryId(), AcDb::kForWrite), Acad::eOk);
    auto* slot = new AcDbDictionary();
    AcDbObjectId id;
    ASSERT_EQ(nod->setAt(name, slot, id), Acad::eOk);
    nod->close();
    auto* xrec = new AcDbXrecord();
    ASSERT_EQ(slot->setAt(XrecName(name), xrec, id), Acad::eOk);
    // One group-1 text is enough, because SealRecordExists only asks whether the entry is present.
    xrec->setFromRbChain({AcResBuf::makeText(1, u"x")});
    xrec->close();
    slot->close();
  }
};

// Byte i is i * 7 + 1 cut to eight bits (byte 2 is 15), and bytes 3 and 4 are forced to zero when
// the size reaches them.
Bytes Signature(std::size_t size) {
  Bytes s(size);
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<std::uint8_t>(i * 7 + 1);
  if (size > 4) s[3] = s[4] = 0;  // zero bytes inside the signature must survive too
  return s;
}

// After ReopenDrawing, the stored chain must hold the record at the start, zeros up to
// kSignatureOffset, and the 1001 signature bytes from there. The read count is 2 *
// (kSealRecordSize + 1001).
TEST_F(SealDictionaryTest, ASealWrittenReadsBackByteForByteAfterSavingAndReopening) {
  SealRecord record;
  record.setProtectedLayers(u"0:墙");
  const Bytes signature = Signature(1001);
  ASSERT_EQ(WriteSeal(u"SIGN_DICT0", record, signature), 0);
  EXPECT_TRUE(SealRecordExists(u"SIGN_DICT0"));
  EXPECT_EQ(NextFreeSealDictName(), u"SIGN_DICT1");

  ReopenDrawing();
  Bytes data(kSealDataBufferSize, 0);
  SplitStringRead read;
  ASSERT_EQ(ReadRecordData(u"SIGN_DICT0", u"SIGN_DICT0_XREC", data, &read), Acad::eOk);
  EXPECT_FALSE(read.truncated);
  EXPECT_EQ(read.bytes, 2 * (kSealRecordSize + signature.size()));
  EXPECT_TRUE(std::equal(record.bytes().begin(), record.bytes().end(), data.begin())) << "the record";
  EXPECT_TRUE(std::all_of(data.begin() + kSealRecordSize, data.begin() + kSignatureOffset, [](auto b) { return b == 0; }))
      << "zeros up to the signature";
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), data.begin() + kSignatureOffset)) << "the signature";

  const SealRecord back = SealRecord::FromStoredData(data);
  EXPECT_EQ(back.version(), u"v1.3.1");
  EXPECT_EQ(back.signatureLength(), 1001u);
  EXPECT_EQ(back.protectedLayers(), u"0:墙");
  EXPECT_EQ(back.signCode(), u"CODE1");
  // Information item 1 chooses the sign type: "1" here reads back as 单位印章 and "2" below as 个人印章.
  // Item 4 is the number 42.
  EXPECT_EQ(back.signType(), u"单位印章");
  EXPECT_EQ(back.item5(), 42);
  EXPECT_EQ(back.signName(), u"Seal name");
  EXPECT_EQ(back.company(), u"Company");
  EXPECT_EQ(back.creditCode(), u"Credit");
  EXPECT_EQ(back.validityStart(), u"2020-01-01");
  EXPECT_EQ(back.validityEnd(), u"2030-01-01");
  EXPECT_EQ(back.keyText(), u"{\"keytype\":1}");
  EXPECT_GT(back.signTime(), 1600000000);
  EXPECT_NE(back.imageHandle(), 0u);
}

// Empty items, such as the company (item 7) and the sign type (item 1), leave values already set
// in the record untouched.
TEST_F(SealDictionaryTest, EmptyInformationItemsKeepWhatTheRecordHeld) {
  SealRecord record;
  record.setText(record_field::kCompany, u"Kept company");
  record.setText(record_field::kSignType, u"个人印章");
  ASSERT_EQ(WriteSeal(u"SIGN_DICT0", record, Signature(10), u"C@@@@@Name@@@Credit"), 0);
  EXPECT_EQ(record.company(), u"Kept company");
  EXPECT_EQ(record.signType(), u"个人印章");
  EXPECT_EQ(record.signName(), u"Name");
  EXPECT_EQ(record.creditCode(), u"Credit");
}

// Over-long items are cut to 63 or 75 units as checked, and the fields stored next to each one
// keep their own values.
TEST_F(SealDictionaryTest, LongTextsAreCutToTheirFieldsAndSpareTheirNeighbours) {
  SealRecord record;
  const std::u16string longName(200, u'章');
  const std::u16string info = u"C@2@x@x@5@" + longName + u"@x@" + std::u16string(300, u'c') + u"@" +
                              std::u16string(300, u'r') + u"@" + std::u16string(300, u's') + u"@" +
                              std::u16string(300, u'e');
  ASSERT_EQ(WriteSeal(u"SIGN_DICT0", record, Signature(16), info), 0);
  EXPECT_EQ(record.signName(), std::u16string(63, u'章'));
  EXPECT_EQ(record.signType(), u"个人印章") << "the field after the seal name";
  EXPECT_EQ(record.company(), std::u16string(63, u'c'));
  EXPECT_EQ(record.creditCode(), std::u16string(75, u'r'));
  EXPECT_GT(record.signTime(), 0) << "the signing time after the credit code";
  EXPECT_EQ(record.pictureWidth(), 200u);
  EXPECT_EQ(record.pictureHeight(), 100u);
  EXPECT_EQ(record.validityStart(), std::u16string(63, u's'));
  EXPECT_EQ(record.validityEnd(), std::u16string(75, u'e'));
  EXPECT_EQ(record.item5(), 5) << "the number after the validity end";
  EXPECT_EQ(record.signatureLength(), 16u);
}

// Bare slots exist at 0, 1, 3, 99 and 100. Listing keeps the gap at 2 and stops before 100, and
// the next free name is the gap.
TEST_F(SealDictionaryTest, SlotsAreNumberedFromTheLowestFreeOneAndListedUpTo99) {
  for (const char16_t* name : {u"SIGN_DICT0", u"SIGN_DICT1", u"SIGN_DICT3", u"SIGN_DICT99", u"SIGN_DICT100"})
    AddBareSlot(name);
  // Starts non-empty to show that listing clears it first.
  std::vector<std::u16string> names{u"stale entry"};
  ListSealDictNames(names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"SIGN_DICT0", u"SIGN_DICT1", u"SIGN_DICT3", u"SIGN_DICT99"}))
      << "gaps kept, slot 100 not listed";
  EXPECT_EQ(NextFreeSealDictName(), u"SIGN_DICT2");

  // Removing a text record's entry leaves an empty slot dictionary, which is a free slot.
  EXPECT_EQ(RemoveTextRecord(u"SIGN_DICT0"), 0);
  EXPECT_FALSE(SealRecordExists(u"SIGN_DICT0"));
  EXPECT_EQ(NextFreeSealDictName(), u"SIGN_DICT0");
  ListSealDictNames(names);
  EXPECT_EQ(names.front(), u"SIGN_DICT1");
}

// Removing seal 0 erases its picture entity and frees slot 0, while slot 1 stays listed and no
// alert is shown.
TEST_F(SealDictionaryTest, RemovingASealFreesItsSlotForTheNextSeal) {
  SealRecord first, second;
  ASSERT_EQ(WriteSeal(u"SIGN_DICT0", first, Signature(8)), 0);
  ASSERT_EQ(WriteSeal(u"SIGN_DICT1", second, Signature(8)), 0);
  AcDbObjectId erased;
  EXPECT_EQ(RemoveSealRecord(u"SIGN_DICT0", erased), 0);
  EXPECT_FALSE(erased.isNull()) << "the seal's image went with it";
  EXPECT_EQ(erased.handle().value(), first.imageHandle());
  EXPECT_EQ(NextFreeSealDictName(), u"SIGN_DICT0");
  std::vector<std::u16string> names;
  ListSealDictNames(names);
  EXPECT_EQ(names, std::vector<std::u16string>{u"SIGN_DICT1"});
  EXPECT_TRUE(ui.alerts().empty());
}

// Statuses while a drawing is open, and then with every document closed.
TEST_F(SealDictionaryTest, StatusesAndAlertsOfTheDictionaryOperations) {
  const std::u16string text = u"10,20";
  EXPECT_EQ(WriteTextRecord(u"ExtraDie", nullptr), 312);
  EXPECT_EQ(WriteTextRecord(u"ExtraDie", &text), 0);
  EXPECT_EQ(WriteTextRecord(u"ExtraDie", &text), 10) << "an occupied name";
  std::u16string read;
  EXPECT_EQ(ReadListText(u"ExtraDie", read), Acad::eOk);
  EXPECT_EQ(read, text);
  EXPECT_EQ(ReadListText(u"ExtraDict", read), Acad::eKeyNotFound);
  EXPECT_EQ(RemoveTextRecord(u"ExtraDict"), Acad::eKeyNotFound) << "no such dictionary";
  EXPECT_EQ(RemoveTextRecord(u"ExtraDie"), 0);
  EXPECT_EQ(RemoveTextRecord(u"ExtraDie"), Acad::eKeyNotFound) << "the dictionary stays, its entry is gone";
  AcDbObjectId erased;
  EXPECT_EQ(RemoveSealRecord(u"SIGN_DICT7", erased), Acad::eKeyNotFound);
  Bytes data(16, 0);
  EXPECT_EQ(ReadRecordData(u"SIGN_DICT7", u"SIGN_DICT7_XREC", data), Acad::eKeyNotFound);
  EXPECT_TRUE(ui.alerts().empty());

  acDocManagerPtr()->closeAll();  // no working database from here on
  EXPECT_FALSE(SealRecordExists(u"SIGN_DICT0"));
  EXPECT_EQ(ui.alerts(), std::vector<std::u16string>{u"Cad数据库出错!"});
  // WriteTextRecord asks SealRecordExists first, which alerts and answers false. The missing
  // database then gives 124.
  EXPECT_EQ(WriteTextRecord(u"ExtraDie", &text), 124) << "the alert of the existence test comes first";
  EXPECT_EQ(RemoveTextRecord(u"ExtraDie"), 124);
  EXPECT_EQ(RemoveSealRecord(u"SIGN_DICT0", erased), 124);
  SealRecord record;
  EXPECT_EQ(WriteSeal(u"SIGN_DICT0", record, Signature(4)), 124);
  EXPECT_EQ(ReadRecordData(u"SIGN_DICT0", u"SIGN_DICT0_XREC", data), 124);
}

// The user's layer is current again, the drawing file read back holds the new slot, and two
// IMAGEFRAME commands are queued.
TEST_F(SealDictionaryTest, EveryWriteSavesTheDrawingAndRestoresTheCurrentLayer) {
  const AcDbObjectId layer0 = db()->clayer();
  SealRecord record;
  ASSERT_EQ(WriteSeal(u"SIGN_DICT0", record, Signature(8)), 0);
  EXPECT_EQ(db()->clayer(), layer0) << "the seal layer was current only while placing";
  AcDbDatabase saved;
  ASSERT_EQ(saved.readDxfFile(db()->fileName()), Acad::eOk);
  AcDbObjectPointer<AcDbDictionary> nod(saved.namedObjectsDictionaryId(), AcDb::kForRead);
  EXPECT_TRUE(nod->has(u"SIGN_DICT0")) << "the file on disk holds the seal";
  // The image frames are hidden once the command ends.
  const auto& queued = doc()->queuedStrings();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0], u"IMAGEFRAME 2 ");
  EXPECT_EQ(queued[1], u"IMAGEFRAME 0 ");
}

// One byte over kMaxSignatureLength gives eInvalidInput with no slot stored and no picture file
// made.
TEST_F(SealDictionaryTest, ASignatureLongerThanTheKeyBufferIsRefusedBeforeAnythingChanges) {
  SealRecord record;
  EXPECT_EQ(WriteSeal(u"SIGN_DICT0", record, Bytes(kMaxSignatureLength + 1, 1)), Acad::eInvalidInput);
  EXPECT_FALSE(SealRecordExists(u"SIGN_DICT0"));
  EXPECT_TRUE(pictureFiles().empty());
}

// When the record cannot be stored after the picture was placed, the picture is taken back and
// the drawing is left as the user had it: their current layer, the seal layer locked.
TEST_F(SealDictionaryTest, ARecordThatCannotBeStoredLeavesTheLayersAsTheyWere) {
  AddBareSlot(u"SIGN_DICT1");  // the seal layer exists and is locked from an earlier seal
  SealRecord first;
  ASSERT_EQ(WriteSeal(u"SIGN_DICT2", first, Signature(8)), 0);
  ASSERT_TRUE(IsSignLayerLocked(db()));
  {
    // The slot's name is taken by an object that is not a dictionary.
    AcDbDictionary* nod = nullptr;
    ASSERT_EQ(acdbOpenObject(nod, db()->namedObjectsDictionaryId(), AcDb::kForWrite), Acad::eOk);
    auto* squatter = new AcDbXrecord();
    AcDbObjectId id;
    // An XRecord under the slot's name makes opening the slot as a dictionary fail with
    // eWrongObjectType, after the picture was placed.
    ASSERT_EQ(nod->setAt(u"SIGN_DICT0", squatter, id), Acad::eOk);
    squatter->close();
    nod->close();
  }
  const AcDbObjectId userLayer = db()->clayer();
  // The user's layer differs from the seal layer, so restoring the current layer can be observed.
  ASSERT_NE(userLayer, FindSignLayer(db()));

  SealRecord record;
  EXPECT_EQ(WriteSeal(u"SIGN_DICT0", record, Signature(8)), Acad::eWrongObjectType);
  EXPECT_EQ(db()->clayer(), userLayer) << "the user's layer is current again";
  EXPECT_TRUE(IsSignLayerLocked(db())) << "the seal layer is locked again after the picture is taken back";
  AcDbObjectPointer<AcDbDictionary> images(AcDbRasterImageDef::imageDictionary(db()), AcDb::kForRead);
  ASSERT_TRUE(images);
  EXPECT_FALSE(images->has(SealImageKey(u"SIGN_DICT0"))) << "the picture's definition is taken back";
  EXPECT_TRUE(images->has(SealImageKey(u"SIGN_DICT2"))) << "the earlier seal keeps its picture";
}

// A seal without its picture could never be revoked: it is not stored at all.
TEST_F(SealDictionaryTest, AMissingPictureIsReportedAndNothingIsStored) {
  // No picture writer is set, so placement fails with kStatusPictureFailed.
  SealRecordInput input;
  input.insertionPoint = {0, 0, 0};
  input.secondPoint = {50, 50, 0};
  input.name = u"SIGN_DICT0";
  input.sealInfo = u"C@1";
  const Bytes signature = Signature(4);
  input.signature = signature;
  SealRecord record;
  EXPECT_EQ(WriteSealRecord(input, record), kStatusPictureFailed);
  EXPECT_EQ(ui.alerts(), std::vector<std::u16string>{u"章模文件不存在或出错!"});
  EXPECT_FALSE(SealRecordExists(u"SIGN_DICT0"));
  // The drawing file is still absent afterwards, so no save ran.
  EXPECT_FALSE(std::filesystem::exists(db()->fileName())) << "nothing saved";
  EXPECT_TRUE(pictureFiles().empty()) << "the names taken for the picture are given back";
}

}  // namespace
}  // namespace storage
