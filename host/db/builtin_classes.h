// Internal: the table of built-in run-time classes (name, parent, DXF name, constructor).
#pragma once

#include <vector>

#include "host/db/rx_class.h"

namespace cadhost {

struct BuiltinClass {
  const char* name;
  const char* parent;
  const char* dxfName;  // "" when the class has no record of its own, or shares one
  AcRxClass::Constructor constructor;
};

const std::vector<BuiltinClass>& builtinClasses();

// The `flags` of an INSERT record that has rows and columns.
inline constexpr long long kMultipleInsert = 1;

// The run-time class of a DXF record: DXF names shared by several classes (POLYLINE,
// VERTEX, DIMENSION: group 70; INSERT: kMultipleInsert or 0) are told apart by their flags.
// Unknown names give AcDbProxyEntity for entities and AcDbProxyObject for objects.
const AcRxClass* classForRecord(std::string_view dxfName, long long flags, bool isEntity);

}  // namespace cadhost
