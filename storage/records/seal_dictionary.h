// The seal entries of a drawing's named-object dictionary: slot dictionaries "SIGN_DICTn"
// holding the XRecord "SIGN_DICTn_XREC" (one seal each), and the list-text dictionaries
// "ExtraDict" and "ExtraDie".
//
// Every operation works on the working database of the current document, fetched while the
// document is locked (storage/records/working_database.h). Results are the host's status
// values or the storage's own (storage/records/seal_status.h). Operations that change the
// drawing restore the remembered current layer and save the drawing to its file at the end.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/database.h"
#include "storage/records/seal_status.h"
#include "storage/records/split_string.h"

namespace storage {

// True when the slot `name` is occupied: the named-object dictionary holds a dictionary
// `name` and that dictionary holds the entry `name` + "_XREC". Without a working database
// the alert "Cad数据库出错!" is shown and the answer is false.
bool SealRecordExists(std::u16string_view name);

// "SIGN_DICT" + the lowest n below kSealLimit whose slot is free; empty when all are taken
// (slots from kSealLimit on are never listed, so a seal there could never be verified).
std::u16string NextFreeSealDictName();

// Clears `names`, then appends every occupied slot among SIGN_DICT0 .. SIGN_DICT99 in
// ascending order. Slots from 100 on are never listed.
void ListSealDictNames(std::vector<std::u16string>& names);

// Reads the XRecord `xrecName` of the dictionary `dictName` into `destination` (which the
// caller zeroes) by the split-string rule. Returns the first failing open status (22 for a
// missing entry, eWrongObjectType for an entry of another kind), eInvalidInput for a chain
// that is not all group-1 texts, 0 on success. A chain longer than the destination is cut at
// its end; `read`, when given, tells how much was written and whether it was cut.
Acad::ErrorStatus ReadRecordData(std::u16string_view dictName, std::u16string_view xrecName,
                                 std::span<std::uint8_t> destination, SplitStringRead* read = nullptr);

// Reads a list text ("ExtraDict", "ExtraDie"): the units of `dictName` + "_XREC" up to the first
// zero unit, within the 204800-byte buffer the list texts have always been read into.
Acad::ErrorStatus ReadListText(std::u16string_view dictName, std::u16string& text);

// Stores a list text under `name` / `name` + "_XREC" (creating either when missing, replacing
// the chain of an existing XRecord). 312 for a null text, 10 when SealRecordExists(name),
// 124 without a working database, 11 when the named-object dictionary cannot be opened for
// write; kStatusSaveFailed when the drawing cannot be saved; otherwise the status of
// restoring the current layer (after which it saves).
int WriteTextRecord(std::u16string_view name, const std::u16string* text);

// Removes the entry `name` + "_XREC" from the dictionary `name` (the dictionary stays).
// 124 without a working database, 22 when the dictionary is missing, the lookup's status when
// the entry is missing; a failed removal shows "撤销扩展字典出错！" (nothing is saved then).
// The removed XRecord is erased. Restores the current layer, saves (kStatusSaveFailed when
// that fails), and returns the status of restoring the layer.
int RemoveTextRecord(std::u16string_view name);

// Revocation's removal of a seal: its picture (through the seal image key) and then its
// XRecord entry; the slot dictionary stays, so the slot becomes free. `erasedImage` receives
// the erased image entity. Statuses as RemoveTextRecord, plus the picture removal's status
// when that fails (the current layer is then restored, nothing is saved). A failed entry
// removal shows "章模文件不存在或出错!" for status 76, else "撤章失败!".
int RemoveSealRecord(std::u16string_view name, AcDbObjectId& erasedImage);

}  // namespace storage
