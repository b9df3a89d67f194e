// Symbol tables: the layer table and the block table with their records, and the generic
// tables (line types, text styles, ...) that the database keeps as read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/db/entity.h"
#include "host/db/object.h"

class AcDbSymbolTableRecord : public AcDbObject {
 public:
  std::u16string getName() const;
  Acad::ErrorStatus setName(std::u16string_view name);
};

class AcDbSymbolTable : public AcDbObject {
 public:
  // Looks a record up by name (ASCII case ignored, as the host does).
  Acad::ErrorStatus getAt(std::u16string_view name, AcDbObjectId& id) const;
  bool has(std::u16string_view name) const;
  // Adds a new record (the table must be open for write); eDuplicateKey when the name
  // is taken.
  Acad::ErrorStatus add(AcDbObjectId& id, AcDbSymbolTableRecord* record);
  // Record ids in table order, erased ones left out.
  AcDbObjectIdArray recordIds() const;
  // The table's name in the file ("LAYER", "BLOCK_RECORD").
  std::string_view tableName() const;

  // Used by the DXF reader: records in file order, including erased ones.
  AcDbObjectIdArray records;
};

class AcDbLayerTableRecord : public AcDbSymbolTableRecord {
 public:
  AcDbLayerTableRecord();
  bool isLocked() const;
  Acad::ErrorStatus setIsLocked(bool locked);
  // The plot style name (group 390) and material (group 347) the layer refers to; null when
  // the layer names none or the handle is not an object of its database.
  AcDbObjectId plotStyleNameId() const;
  Acad::ErrorStatus setPlotStyleName(AcDbObjectId id);
  AcDbObjectId materialId() const;
  Acad::ErrorStatus setMaterialId(AcDbObjectId id);
};

class AcDbLayerTable : public AcDbSymbolTable {};

class AcDbBlockTableRecord : public AcDbSymbolTableRecord {
 public:
  // Appends an entity (a new object) at the end of this block; it is added to the
  // database, owned by this record, on the current layer unless it has one.
  Acad::ErrorStatus appendAcDbEntity(AcDbObjectId& id, AcDbEntity* entity);
  // Entity ids in block order, erased ones included (iterators skip them by default).
  AcDbObjectIdArray entities;
  // The BLOCK and ENDBLK records of this block in the BLOCKS section.
  AcDbObjectId blockBegin, blockEnd;
};

class AcDbBlockTable : public AcDbSymbolTable {};

// Iterates the records of a table, or the entities of a block, in order.
class AcDbIdIterator {
 public:
  AcDbIdIterator(AcDbObjectIdArray ids, bool skipErased);
  void start() { pos_ = 0; skip(); }
  bool done() const { return pos_ >= ids_.size(); }
  void step() { ++pos_; skip(); }
  AcDbObjectId objectId() const { return done() ? AcDbObjectId() : ids_[pos_]; }
  Acad::ErrorStatus getEntity(AcDbEntity*& entity, AcDb::OpenMode mode) const;

 private:
  void skip();
  AcDbObjectIdArray ids_;
  std::size_t pos_ = 0;
  bool skipErased_;
};
using AcDbBlockTableRecordIterator = AcDbIdIterator;
using AcDbLayerTableIterator = AcDbIdIterator;
std::unique_ptr<AcDbIdIterator> newIterator(const AcDbBlockTableRecord& block, bool skipErased = true);
std::unique_ptr<AcDbIdIterator> newIterator(const AcDbSymbolTable& table, bool skipErased = true);
