// What sealcad reads of an open drawing itself, to answer the module's dialogs and to report
// results: the occupied seal slots and the layer rows the signing dialog offers.
// Main thread only; the database must stay open while these run.
#pragma once

#include <string>
#include <vector>

class AcDbDatabase;

// "SIGN_DICTn" for every occupied slot n from 0 to 99, in increasing n: the named-object
// dictionary holds a dictionary of that name which holds "SIGN_DICTn_XREC".
std::vector<std::u16string> OccupiedSealSlots(AcDbDatabase* db);

// Every layer name in layer-table order except the seal layer "SignImgLayer": the rows of the
// signing dialog, in the same order.
std::vector<std::u16string> SigningDialogLayers(AcDbDatabase* db);
