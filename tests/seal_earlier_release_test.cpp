// Drawings sealed by earlier releases, built here byte by byte from the record format: a
// "v1.3" record (lightweight polylines covered by their end points only) and a record of the
// earliest 69640-byte layout with an empty version (only the handles of the protected entities
// and the modified-entity list "ExtraDict" are covered). Each is signed over its content text
// with the workspace's RSA key through the key library; sealcad verify must accept both and
// refuse them after an edit their rule covers.
#include <gtest/gtest.h>

#include <cstring>

#include "host/db/entity.h"
#include "host/db/symbol_tables.h"
#include "storage/records/seal_data.h"
#include "storage/records/seal_dictionary.h"
#include "tests/sealed_drawing_workspace.h"

namespace sealtest {
namespace {

constexpr int kRsaSlot = 1;

class SealEarlierReleaseTest : public SealedDrawingTest {
 protected:
  // A drawing sealed by the current release on WALLS:DOORS, made once for the whole suite.
  void SetUp() override {
    SealedDrawingTest::SetUp();
    if (!fs::exists(ws().path("earlier_base.dxf"))) {
      const Outcome o = ws().Sign("floor_plan.dxf", "earlier_base.dxf", kRsaSlot, "WALLS:DOORS");
      ASSERT_EQ(o.status, 0) << o.err;
    }
  }

  // The stored seal data: record, zeros to twice its size, signature, as many zeros.
  static std::vector<std::uint8_t> SealData(std::span<const std::uint8_t> record,
                                            const std::vector<std::uint8_t>& signature) {
    std::vector<std::uint8_t> data(2 * record.size() + 2 * signature.size(), 0);
    std::memcpy(data.data(), record.data(), record.size());
    std::memcpy(data.data() + 2 * record.size(), signature.data(), signature.size());
    return data;
  }

  // Signs `content` with the RSA slot, completes `record` with its digest and signature length,
  // stores both as SIGN_DICT0 of the open drawing and saves it. Earlier releases made no content
  // extension: the one of the seal the drawing was made from goes.
  void SignAndStore(storage::SealRecord& record, const std::string& content) {
    const std::vector<std::uint8_t> signature = KeySign("ukey", kRsaSlot, false, content);
    ASSERT_FALSE(signature.empty());
    record.setDigest(std::span<const std::uint8_t, 20>(Sha1(content).data(), 20));
    record.setSignatureLength(static_cast<std::uint32_t>(signature.size()));
    StoreRawSeal(u"SIGN_DICT0", SealData(record.bytes(), signature));
    DropContentExtension();
    SaveDrawing();
  }

  // The low handle halves of the first `count` entities on `layer`, as a modified-entity list.
  std::u16string ModifiedList(const std::u16string& layer, int count) {
    std::string list;
    AcDbBlockTableRecord* space = nullptr;
    EXPECT_EQ(acdbOpenObject(space, db()->modelSpaceId(), AcDb::kForRead), Acad::eOk);
    if (space == nullptr) return {};
    std::unique_ptr<AcDbIdIterator> it = newIterator(*space);
    space->close();
    for (it->start(); !it->done() && count > 0; it->step()) {
      AcDbEntity* entity = nullptr;
      if (it->getEntity(entity, AcDb::kForRead) != Acad::eOk) continue;
      if (entity->layer() == layer) {
        const AcDbHandle handle = entity->handle();
        list += (list.empty() ? "" : ":") + std::to_string(handle.low()) + "," + std::to_string(handle.high()) +
                ",AcDbLine";
        --count;
      }
      entity->close();
    }
    return std::u16string(list.begin(), list.end());
  }
};

TEST_F(SealEarlierReleaseTest, SealsOfEarlierReleasesVerifyUntilAnEditTheirRuleCovers) {
  // The "v1.3" seal: the current record with the older version text, digest and signature
  // over the end-point content text.
  OpenDrawing("earlier_base.dxf", "earlier_v13.dxf");
  storage::SealRecord current;
  std::vector<std::uint8_t> unused;
  ASSERT_EQ(storage::ReadSealData(u"SIGN_DICT0", current, unused), 0);
  const std::vector<std::u16string> layers = Layers(current);
  {
    storage::SealRecord record = current;
    ASSERT_TRUE(record.setVersion(u"v1.3"));
    const std::string content = ContentText(layers, u"v1.3");
    // The walls include closed polylines with more than two vertices, so the two entity rules
    // must write different texts; otherwise this seal would not tell them apart.
    ASSERT_NE(content, ContentText(layers, u"v1.3.1"));
    ASSERT_NO_FATAL_FAILURE(SignAndStore(record, content));
  }

  // The earliest seal: the fields shared by both layouts (up to the end of the key text) copied
  // over, the rest at the earliest offsets; the drawing gains a modified-entity list.
  OpenDrawing("earlier_base.dxf", "earlier_v0.dxf");
  {
    storage::SealRecord record(storage::kEarliestLayout);
    const std::size_t shared = storage::record_field::kKeyText.end();
    std::memcpy(record.mutableBytes().data(), current.bytes().data(), shared);
    record.setText(storage::kEarliestLayout.validityStart, current.validityStart());
    record.setText(storage::kEarliestLayout.validityEnd, current.validityEnd());
    record.setImageHandle(current.imageHandle());
    const std::u16string list = ModifiedList(u"WALLS", 2);
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(storage::WriteTextRecord(u"ExtraDict", &list), 0);
    const std::string content = ContentText(layers, u"");
    ASSERT_NE(content.find('M'), std::string::npos) << "the list entries are part of the text: " << content;
    ASSERT_NO_FATAL_FAILURE(SignAndStore(record, content));
  }
  acDocManagerPtr()->closeAll();

  struct Case {
    const char* drawing;
    const char* version;
    const char* edit;  // nullptr: as built
    const char* layer;
    bool valid;
  };
  const Case cases[] = {
      {"earlier_v13.dxf", "v1.3", nullptr, "", true},
      {"earlier_v13.dxf", "v1.3", "move", "WALLS", false},
      {"earlier_v13.dxf", "v1.3", "add", "DOORS", false},
      {"earlier_v13.dxf", "v1.3", "move", "TEXT", true},
      {"earlier_v0.dxf", "", nullptr, "", true},
      {"earlier_v0.dxf", "", "add", "WALLS", false},
      {"earlier_v0.dxf", "", "erase", "DOORS", false},
      // The earliest rule covers handles only: moving an entity keeps such a seal valid.
      {"earlier_v0.dxf", "", "move", "WALLS", true},
      {"earlier_v0.dxf", "", "add", "TEXT", true},
  };
  for (const Case& c : cases) {
    const std::string label =
        std::string(c.drawing) + (c.edit ? std::string(", ") + c.edit + " on " + c.layer : std::string(", as built"));
    std::string checked = c.drawing;
    if (c.edit != nullptr) {
      checked = "earlier_edited.dxf";
      ASSERT_EQ(ws().Edit(c.drawing, checked, c.edit, c.layer), 0) << label;
    }
    int status = -1;
    const Json::Value drawing = ws().VerifyJson(checked, &status);
    ASSERT_EQ(drawing["total"].asInt(), 1) << label;
    const Json::Value& seal = drawing["seals"][0];
    EXPECT_EQ(seal["version"].asString(), c.version) << label;
    EXPECT_EQ(seal["valid"].asBool(), c.valid) << label << ": " << seal["reason"].asString();
    EXPECT_EQ(status, c.valid ? 0 : 1) << label;
    if (c.valid) {
      EXPECT_EQ(seal["signer"]["holder"].asString(), "李工") << label << ": " << seal["signer"];
    }
  }
}

}  // namespace
}  // namespace sealtest
