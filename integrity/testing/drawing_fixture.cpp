/*
 * Builds test drawings from DXF text. An empty database is saved as DXF, the caller's entity
 * records are spliced in right after the ENTITIES marker, and $ACADVER and $DWGCODEPAGE are
 * rewritten when asked. The result is read back into a fresh database, and the named layers are
 * added to its layer table. error_ carries the reason when the save, the splice or the read fails.
 * loaded_ turns true only after the layers are added.
 */
#include "integrity/testing/drawing_fixture.h"

#include <fstream>
#include <sstream>

#include "host/db/symbol_tables.h"

namespace integrity::testing {

std::string Entity(const char* type, const char* handle, const char* layer, int colour,
                   std::initializer_list<std::pair<int, std::string>> tags) {
  // The fixed groups use padded codes ("  0", "  5", "  8", " 62"), which lets tests find handle
  // and layer lines apart from the unpadded tag codes.
  std::string out = std::string("  0\n") + type + "\n  5\n" + handle + "\n330\n1F\n100\nAcDbEntity\n  8\n" + layer + "\n";
  // Colour 256 writes no 62 group at all.
  if (colour != 256) out += " 62\n" + std::to_string(colour) + "\n";
  for (const auto& [code, value] : tags) out += std::to_string(code) + "\n" + value + "\n";
  return out;
}

TestDrawing::TestDrawing(const std::string& entities, const std::vector<std::u16string>& layers) {
  Load(entities, layers, "", "");
}

TestDrawing::TestDrawing(const std::string& entities, const std::vector<std::u16string>& layers,
                         const std::string& release, const std::string& dwgCodePage) {
  Load(entities, layers, release, dwgCodePage);
}

namespace {
// Sets the value of a header variable written as "$NAME", group line, value line.
bool SetHeaderValue(std::string& dxf, const std::string& name, const std::string& value) {
  // Works on "$ACADVER\n  1\nAC1018\n" as an example: it finds the name line, skips the group
  // line, and replaces only the value line. It returns false when the name or either following
  // line is missing.
  std::size_t at = dxf.find("$" + name + "\n");
  if (at == std::string::npos) return false;
  at = dxf.find('\n', at);                // end of the name line
  at = dxf.find('\n', at + 1);            // end of the group line
  if (at == std::string::npos) return false;
  const std::size_t end = dxf.find('\n', at + 1);
  if (end == std::string::npos) return false;
  dxf.replace(at + 1, end - at - 1, value);
  return true;
}
}  // namespace

void TestDrawing::Load(const std::string& entities, const std::vector<std::u16string>& layers,
                       const std::string& release, const std::string& dwgCodePage) {
  {
    // The scope ends the empty database before the drawing is read, and its saved file serves only
    // as a template.
    AcDbDatabase empty;
    if (empty.saveAs(dir_.file("empty.dxf")) != Acad::eOk) {
      error_ = empty.lastError();
      return;
    }
  }
  std::stringstream text;
  text << std::ifstream(dir_.file("empty.dxf")).rdbuf();
  std::string dxf = text.str();
  const std::string marker = "ENTITIES\n";
  std::size_t at = dxf.find(marker);
  if (at == std::string::npos) {
    error_ = "no ENTITIES section in the empty drawing";
    return;
  }
  // The records go in directly after "ENTITIES\n", ahead of whatever the empty section already
  // holds.
  dxf.insert(at + marker.size(), entities);
  if ((!release.empty() && !SetHeaderValue(dxf, "ACADVER", release)) ||
      (!dwgCodePage.empty() && !SetHeaderValue(dxf, "DWGCODEPAGE", dwgCodePage))) {
    error_ = "the empty drawing has no such header variable";
    return;
  }
  // Binary mode writes the "\n" line ends exactly as built.
  std::ofstream(dir_.file("drawing.dxf"), std::ios::binary) << dxf;
  db_ = std::make_unique<AcDbDatabase>();
  if (db_->readDxfFile(dir_.file("drawing.dxf")) != Acad::eOk) {
    error_ = db_->lastError();
    return;
  }
  AcDbLayerTable* table = nullptr;
  // If the layer table cannot be opened, the function returns with loaded_ still false.
  if (acdbOpenObject(table, db_->layerTableId(), AcDb::kForWrite) != Acad::eOk) return;
  for (const std::u16string& name : layers) {
    auto* layer = new AcDbLayerTableRecord;
    layer->setName(name);
    AcDbObjectId id;
    table->add(id, layer);
    layer->close();  // deletes a record the table refused
  }
  table->close();
  loaded_ = true;
}

}  // namespace integrity::testing
