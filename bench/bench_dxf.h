// Pieces the in-process benchmarks share to make their drawings: DXF text written tag by tag,
// a layer added to a database, and entities put into a drawing saved empty.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "host/db/database.h"
#include "host/db/symbol_tables.h"

namespace bench {

inline void Tag(std::string& out, int code, const std::string& value) {
  out += std::to_string(code);
  out += '\n';
  out += value;
  out += '\n';
}

inline std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

// Adds the layer `name` to the layer table of `db`.
inline void AddLayer(AcDbDatabase& db, const char16_t* name) {
  AcDbLayerTable* table = nullptr;
  if (acdbOpenObject(table, db.layerTableId(), AcDb::kForWrite) != Acad::eOk) return;
  auto* layer = new AcDbLayerTableRecord;
  layer->setName(name);
  AcDbObjectId id;
  table->add(id, layer);
  layer->close();
  table->close();
}

// The DXF text of a drawing saved empty with `entities` (entity records) at the start of its
// ENTITIES section.
inline std::string WithEntities(std::string dxf, std::string_view entities) {
  dxf.insert(dxf.find("ENTITIES\n") + 9, entities);
  return dxf;
}

}  // namespace bench
