/*
 * Reads one seal slot back into a SealRecord plus its signature bytes, taking the signature's
 * place and length from the record.
 */
#include "storage/records/seal_data.h"

#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_status.h"

namespace storage {

int ReadSealData(std::u16string_view name, SealRecord& record, std::vector<std::uint8_t>& signature) {
  signature.clear();
  std::vector<std::uint8_t> data(kSealDataBufferSize, 0);
  SplitStringRead read;
  if (Acad::ErrorStatus es = ReadRecordData(name, XrecName(name), data, &read); es != Acad::eOk) return es;
  record = SealRecord::FromStoredData(data);
  const std::size_t length = record.signatureLength();
  const std::size_t start = record.layout().signatureOffset;
  // The maximum is tested first, so a length near 2^32 is refused before start + length is formed.
  // The end is checked against read.bytes, the bytes the chain actually filled, not the buffer
  // size.
  if (length > kMaxSignatureLength || start + length > read.bytes) return kStatusRecordUnreadable;
  signature.assign(data.begin() + start, data.begin() + start + length);
  return 0;
}

}  // namespace storage
