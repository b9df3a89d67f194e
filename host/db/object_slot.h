// Internal: the slot an object id points at. Owned by the database (cadhost::DatabaseImpl);
// addresses are stable for the database's lifetime.
#pragma once

#include <cstdint>
#include <memory>

#include "host/db/object.h"

namespace cadhost {

class DatabaseImpl;

struct ObjectSlot {
  std::uint64_t handle = 0;
  DatabaseImpl* db = nullptr;
  AcDbDatabase* owner = nullptr;
  std::unique_ptr<AcDbObject> object;  // null for a handle that is referenced but absent
  bool erased = false;
  std::uint64_t ownerHandle = 0;
  // What loading the object from its file gave (eMakeMeProxy for a kept proxy).
  int loadStatus = 0;
};

}  // namespace cadhost
