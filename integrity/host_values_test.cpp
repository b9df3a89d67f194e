// The content values of drawings written by an independent DXF program (ezdxf), held to the
// values that program reads back from the same files: points DXF stores in object
// coordinates come out in world coordinates, entities without subclass markers read as
// with them, a group given twice reads as its last value, references with rows and columns
// are of the multiple-insert class, the column data of a multiline text is not read as its
// own values, and R12 drawings load. The drawings and the expected
// values come from integrity/testing/host_value_drawings.py, run here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/testing/temp_dir.h"
#include "integrity/entity_content.h"

namespace integrity {
namespace {

struct Expected {
  std::string handle, className, layer, mode;
  std::vector<std::string> values;  // "d 1.5", "i 7", "t text"
};

struct Drawing {
  std::vector<std::string> files;
  bool refused = false;
  std::vector<Expected> entities;
};

std::string SourceDir() {
  const char* s = std::getenv("SEALCAD_SOURCE_DIR");
  return s ? s : ".";
}

// Runs the generator into `dir`; its output on failure.
std::string MakeDrawings(const std::string& dir, bool& ok) {
  const std::string cmd =
      "/usr/bin/python3 " + SourceDir() + "/integrity/testing/host_value_drawings.py " + dir + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  ok = p && pclose(p) == 0;
  return out;
}

std::vector<Drawing> ReadExpected(const std::string& path) {
  std::vector<Drawing> drawings;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "drawing") {
      drawings.emplace_back();
      for (std::string file; words >> file;) drawings.back().files.push_back(file);
    } else if (word == "refused") {
      drawings.back().refused = true;
    } else if (word == "entity") {
      Expected e;
      words >> e.handle >> e.className >> e.layer >> e.mode;
      drawings.back().entities.push_back(e);
    } else if (word != "end" && !drawings.empty() && !drawings.back().entities.empty()) {
      drawings.back().entities.back().values.push_back(line);
    }
  }
  return drawings;
}

// The expected values written as the content rules write them.
std::string ExpectedText(const Expected& e) {
  ContentStream out;
  for (const std::string& v : e.values) {
    const std::string value = v.substr(2);
    if (v[0] == 'd') out.Double(std::stod(value));
    else if (v[0] == 'i') out.Integer(std::stoll(value));
    else out.Text(std::u16string(value.begin(), value.end()));
  }
  return out.Bytes();
}

// What the host gives for the entity: its content (by the rule of `mode`), or for a block
// reference ("reference") its position, rotation and normal.
std::string HostText(const AcDbEntity& entity, const std::string& mode) {
  ContentStream out;
  if (mode == "reference") {
    const auto* ref = dynamic_cast<const AcDbBlockReference*>(&entity);
    if (ref == nullptr) return "not a block reference";
    out.Xyz(ref->position());
    out.Double(ref->rotation());
    out.Xyz(ref->normal());
  } else {
    GetEntityContent(entity, out, mode == "endpoints" ? ContentRule::kEndpoints : ContentRule::kVertices);
  }
  return out.Bytes();
}

// A layout links its block record with a 330 group of its own data; its owner is the 330
// before its subclass markers, the layout dictionary.
void ExpectLayoutsOwnedByTheirDictionary(AcDbDatabase& db, const std::string& file) {
  AcDbDictionary* nod = nullptr;
  ASSERT_EQ(acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForRead), Acad::eOk) << file;
  AcDbObjectId layoutsId;
  const Acad::ErrorStatus found = nod->getAt(u"ACAD_LAYOUT", layoutsId);
  nod->close();
  if (found != Acad::eOk) return;  // R12
  AcDbDictionary* layouts = nullptr;
  ASSERT_EQ(acdbOpenObject(layouts, layoutsId, AcDb::kForRead), Acad::eOk) << file;
  const auto entries = layouts->entries();
  layouts->close();
  EXPECT_FALSE(entries.empty()) << file;
  for (const auto& [name, id] : entries) {
    AcDbObject* layout = nullptr;
    ASSERT_EQ(acdbOpenObject(layout, id, AcDb::kForRead), Acad::eOk) << file;
    EXPECT_EQ(layout->ownerId(), layoutsId) << file << ", a layout";
    layout->close();
  }
}

TEST(HostValuesTest, EntitiesGiveTheValuesAnIndependentReaderSees) {
  cadhost::testing::TempDir dir;
  bool made = false;
  const std::string log = MakeDrawings(dir.path(), made);
  ASSERT_TRUE(made) << log;
  const std::vector<Drawing> drawings = ReadExpected(dir.file("expected.txt"));
  ASSERT_EQ(drawings.size(), 5u);
  for (const Drawing& d : drawings) {
    ASSERT_FALSE(d.entities.empty()) << d.files[0];
    for (const std::string& file : d.files) {
      AcDbDatabase db;
      ASSERT_EQ(db.readDxfFile(dir.file(file)), Acad::eOk) << file << ": " << db.lastError();
      if (d.refused) {
        EXPECT_EQ(db.release(), "AC1009") << file;
        EXPECT_NE(db.saveAs(dir.file("saved.dxf")), Acad::eOk) << file << " was saved";
      }
      ExpectLayoutsOwnedByTheirDictionary(db, file);
      for (const Expected& e : d.entities) {
        const std::string where = file + ", entity " + e.handle + " (" + e.mode + ")";
        AcDbHandle handle;
        ASSERT_TRUE(handle.fromHex(e.handle)) << where;
        AcDbObjectId id;
        ASSERT_EQ(db.getAcDbObjectId(id, false, handle), Acad::eOk) << where;
        AcDbEntity* entity = nullptr;
        ASSERT_EQ(acdbOpenObject(entity, id, AcDb::kForRead), Acad::eOk) << where;
        EXPECT_EQ(entity->isA()->name(), e.className) << where;
        EXPECT_EQ(entity->layer(), std::u16string(e.layer.begin(), e.layer.end())) << where;
        const std::optional<std::string_view> layerText = entity->layerText();
        EXPECT_EQ(std::string(layerText.value_or("0")), e.layer) << where << ", stored layer";
        EXPECT_EQ(HostText(*entity, e.mode), ExpectedText(e)) << where;
        entity->close();
      }
    }
  }
}

}  // namespace
}  // namespace integrity
