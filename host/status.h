// Status values of the host drawing interface.
//
// Every host operation reports its outcome as one of these integers; 0 means success.
// The values the seal system tests for by number (0, 22, 301) are fixed; the others are
// this host's own and only need to be distinct and stable. Callers compare against the
// named constants, never against raw numbers, except where a number is part of the
// system's documented behaviour.
#pragma once

namespace Acad {

using ErrorStatus = int;

inline constexpr ErrorStatus eOk = 0;
inline constexpr ErrorStatus eNotImplemented = 1;
inline constexpr ErrorStatus eNotApplicable = 2;
inline constexpr ErrorStatus eInvalidInput = 4;
inline constexpr ErrorStatus eNullObjectId = 5;
inline constexpr ErrorStatus eNullObjectPointer = 6;
inline constexpr ErrorStatus eInvalidIndex = 7;
inline constexpr ErrorStatus eOutOfRange = 8;
inline constexpr ErrorStatus eKeyNotFound = 22;
inline constexpr ErrorStatus eDuplicateKey = 23;
inline constexpr ErrorStatus eWrongObjectType = 24;
inline constexpr ErrorStatus eWasErased = 40;
inline constexpr ErrorStatus eNotOpenForRead = 41;
inline constexpr ErrorStatus eNotOpenForWrite = 42;
inline constexpr ErrorStatus eWasOpenedForWrite = 43;
inline constexpr ErrorStatus eWasNotOpenForWrite = 44;
inline constexpr ErrorStatus eAlreadyInDb = 45;
inline constexpr ErrorStatus eNotInDatabase = 46;
inline constexpr ErrorStatus eWrongDatabase = 47;
inline constexpr ErrorStatus eOnLockedLayer = 48;
inline constexpr ErrorStatus eSelfReference = 49;
inline constexpr ErrorStatus eFileAccessErr = 60;
inline constexpr ErrorStatus eFileNotFound = 61;
inline constexpr ErrorStatus eDwgIsReadOnly = 62;
inline constexpr ErrorStatus eFileWriteError = 63;
inline constexpr ErrorStatus eInvalidDxfFile = 64;      // the drawing file is malformed
inline constexpr ErrorStatus eUnsupportedRelease = 65;  // the drawing's release is not handled
inline constexpr ErrorStatus eCannotHoldSeals = 66;     // an R12 drawing: no handles, no objects
inline constexpr ErrorStatus eFileInUse = 67;           // another program holds the drawing lock
inline constexpr ErrorStatus eFileChangedOnDisk = 68;   // the file changed after it was read
inline constexpr ErrorStatus eDuplicateClass = 70;
inline constexpr ErrorStatus eClassMismatch = 71;
inline constexpr ErrorStatus eNotRegistered = 72;
inline constexpr ErrorStatus eImageModuleNotLoaded = 80;
inline constexpr ErrorStatus eImageFileUnreadable = 81;
inline constexpr ErrorStatus eEndOfFile = 90;            // a filer ran out of saved fields
inline constexpr ErrorStatus eBadFieldType = 91;         // a saved field has another type
inline constexpr ErrorStatus eMakeMeProxy = 301;         // a newer saved version: keep as proxy

}  // namespace Acad
