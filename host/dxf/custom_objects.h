// Objects of application classes (custom entities): loading them through the class's own
// dwgInFields and writing changed ones through dwgOutFields, with a filer over DXF tags.
#pragma once

#include <string>

#include "host/db/database_impl.h"
#include "host/db/filer.h"

namespace cadhost::dxf {

// Turns every record whose DXF name belongs to a registered application class into an
// object of that class. A class that answers eMakeMeProxy keeps the record as a proxy
// entity with its tags untouched; `proxyStatus` of the slot's object says so.
Acad::ErrorStatus makeCustomObjects(DatabaseImpl& db, std::string& error);
// Rebuilds the tags of a changed application object from its dwgOutFields.
void writeCustomFields(AcDbObject& obj);
// The status the last load of a record gave (eMakeMeProxy for a proxy), by handle.
Acad::ErrorStatus customLoadStatus(const DatabaseImpl& db, AcDbHandle handle);

}  // namespace cadhost::dxf
