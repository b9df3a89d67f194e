// AcDbDwgFiler: how application classes save and load their own fields.
//
// A class writes its fields in order through the write functions and reads them back in the
// same order. The database stores them as DXF tags after the class's subclass marker:
// 32-bit integers as group 90, 16-bit as 70, booleans as 290, reals as 40, texts as 1,
// points as 10/20/30, soft pointers as 330, hard pointers as 340. A filer lives for one
// save or load of one object.
#pragma once

#include <cstdint>
#include <string>

#include "host/db/geometry.h"
#include "host/db/ids.h"
#include "host/status.h"

class AcDbDwgFiler {
 public:
  virtual ~AcDbDwgFiler() = default;
  // The first failure of this filer (eEndOfFile, eBadFieldType), or eOk.
  virtual Acad::ErrorStatus filerStatus() const = 0;

  virtual Acad::ErrorStatus writeInt32(std::int32_t v) = 0;
  virtual Acad::ErrorStatus writeUInt32(std::uint32_t v) = 0;
  virtual Acad::ErrorStatus writeInt16(std::int16_t v) = 0;
  virtual Acad::ErrorStatus writeBool(bool v) = 0;
  virtual Acad::ErrorStatus writeDouble(double v) = 0;
  virtual Acad::ErrorStatus writeString(const std::u16string& v) = 0;
  virtual Acad::ErrorStatus writePoint3d(const AcGePoint3d& v) = 0;
  virtual Acad::ErrorStatus writeSoftPointerId(AcDbObjectId id) = 0;
  virtual Acad::ErrorStatus writeHardPointerId(AcDbObjectId id) = 0;

  virtual Acad::ErrorStatus readInt32(std::int32_t* v) = 0;
  virtual Acad::ErrorStatus readUInt32(std::uint32_t* v) = 0;
  virtual Acad::ErrorStatus readInt16(std::int16_t* v) = 0;
  virtual Acad::ErrorStatus readBool(bool* v) = 0;
  virtual Acad::ErrorStatus readDouble(double* v) = 0;
  virtual Acad::ErrorStatus readString(std::u16string* v) = 0;
  virtual Acad::ErrorStatus readPoint3d(AcGePoint3d* v) = 0;
  // A null pointer reads as a null id.
  virtual Acad::ErrorStatus readSoftPointerId(AcDbObjectId* id) = 0;
  virtual Acad::ErrorStatus readHardPointerId(AcDbObjectId* id) = 0;
};
