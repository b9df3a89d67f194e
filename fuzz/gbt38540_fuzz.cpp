// Electronic seals and SM2 electronic signatures in the GB/T 38540 structures: the DER readers
// behind a slot's seal and a signature's TBS_Sign, and the seal parser the seal service calls
// (texts and the picture copied into the caller's fixed record). A seal that parses is also
// checked (maker signature, validity), as verification does.
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/softkey/seal_verify.h"
#include "platform/softkey/ses_signature.h"
#include "platform/softkey/seseal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  softkey::SESeal seal;
  if (softkey::ParseSeal(data, size, seal)) {
    softkey::SealIsValid(seal, 1700000000);
    softkey::SealListsCert(seal, seal.makerCert);
  }
  softkey::SesSignature signature;
  if (softkey::ParseSesSignature(data, size, signature)) softkey::SealIsValid(signature.seal, signature.timeInfo);

  // Once with a picture buffer too small for most pictures, once with room for any.
  for (const std::size_t capacity : {std::size_t{16}, std::size_t{1} << 20}) {
    std::vector<unsigned char> picture(capacity);
    tagStampInfoC info{};
    info.picture = picture.data();
    info.pictureCapacity = static_cast<std::uint32_t>(picture.size());
    SESealParse_SESealDataASN(data, static_cast<std::uint32_t>(size), &info);
  }
  return 0;
}
