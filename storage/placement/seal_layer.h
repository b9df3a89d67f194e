// The seal layer "SignImgLayer": the layer that holds the seal pictures. It is created the
// first time a seal is placed, left out of the layers offered for protection, and kept locked
// except while the storage works on it. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "host/db/database.h"

namespace storage {

inline constexpr char16_t kSignLayerName[] = u"SignImgLayer";

// Every layer name of the layer table in table order, except the seal layer. 11 when the
// table or a record cannot be read, 0 otherwise.
int GetLayerNames(AcDbDatabase* db, std::vector<std::u16string>& names);

// Sets the locked flag of the seal layer in the working database; nothing when it is missing.
void SetSignLayerLocked(bool locked);
// The same on a given database.
void SetSignLayerLocked(AcDbDatabase* db, bool locked);

// Unlocks the seal layer for the life of the guard and locks it again when the guard goes,
// on every path out of the work done on the layer.
class SignLayerUnlocked {
 public:
  explicit SignLayerUnlocked(AcDbDatabase* db) : db_(db) { SetSignLayerLocked(db_, false); }
  ~SignLayerUnlocked() { SetSignLayerLocked(db_, true); }
  SignLayerUnlocked(const SignLayerUnlocked&) = delete;
  SignLayerUnlocked& operator=(const SignLayerUnlocked&) = delete;

 private:
  AcDbDatabase* db_;
};

// True when the drawing's seal layer exists and is locked.
bool IsSignLayerLocked(AcDbDatabase* db);

// The seal layer's id, null when the drawing has none.
AcDbObjectId FindSignLayer(AcDbDatabase* db);

}  // namespace storage
