// Reading one seal back from the drawing: its record (either layout) and its signature, for
// verification and revocation. Fails closed: a record whose signature does not lie wholly
// inside what was stored is refused, never repaired. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/records/seal_record.h"

namespace storage {

// Status of a record whose stored data cannot hold the signature it declares.
inline constexpr int kStatusRecordUnreadable = 11;

// Reads the slot `name`: the record from the start of the stored data (the layout chosen by
// its version text) and the signature from twice the record's size, its length taken from
// the record. ReadRecordData's status when the data cannot be read; 11 when the declared
// signature is longer than 102400 bytes or runs past the stored data; 0 otherwise.
int ReadSealData(std::u16string_view name, SealRecord& record, std::vector<std::uint8_t>& signature);

}  // namespace storage
