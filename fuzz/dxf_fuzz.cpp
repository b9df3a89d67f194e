// DXF reader: the whole drawing reader (tags, sections, tables, objects, entities, the
// dictionaries that hold seal records). Every accepted drawing must write back to text that
// reads again, because saving a signed drawing is exactly that path; then every named-object
// entry is opened and every XRecord chain read, as the seal storage does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/xrecord.h"
#include "host/dxf/dxf_io.h"

namespace {

void ReadNamedObjects(AcDbDatabase& db) {
  AcDbDictionary* nod = nullptr;
  if (acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForRead) != Acad::eOk) return;
  for (const auto& [name, id] : nod->entries()) {
    AcDbObject* object = nullptr;
    if (acdbOpenObject(object, id, AcDb::kForRead) != Acad::eOk) continue;
    if (auto* dictionary = dynamic_cast<AcDbDictionary*>(object)) {
      for (const auto& [childName, childId] : dictionary->entries()) {
        AcDbObject* child = nullptr;
        if (acdbOpenObject(child, childId, AcDb::kForRead) != Acad::eOk) continue;
        if (auto* xrecord = dynamic_cast<AcDbXrecord*>(child)) {
          AcResBufChain chain;
          xrecord->rbChain(chain);
        }
        child->close();
      }
    }
    object->close();
  }
  nod->close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AcDbDatabase db;
  std::string error;
  if (cadhost::dxf::readDrawing(db.impl(), std::string(reinterpret_cast<const char*>(data), size), error) !=
      Acad::eOk) {
    return 0;
  }
  ReadNamedObjects(db);
  const std::string written = cadhost::dxf::writeDrawing(db.impl());
  AcDbDatabase again;
  if (cadhost::dxf::readDrawing(again.impl(), written, error) != Acad::eOk) {
    std::fprintf(stderr, "a drawing that was read does not read again after writing: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
