// The PKCS#11 token backend of IKeyOperator (private to the key library; CreateKeyOpertor
// hands it out when a token module is set, see token_settings.h).
#pragma once

#include <memory>

#include "platform/pkcs11/token.h"
#include "platform/softkey/key_operator.h"

namespace pkcs11 {

// Names of the data objects that carry a certificate's seal files and key information; the
// same names as the files of a software key slot.
inline constexpr char kSealDataLabel[] = "seal.der";
inline constexpr char kSealJsonLabel[] = "seal.json";
inline constexpr char kSealPictureLabel[] = "seal-picture.rle";
inline constexpr char kKeyInfoLabel[] = "keyinfo.json";

// Why SM2 cannot be used on a token, said at listing and signing alike.
inline constexpr char kNoSm2OnToken[] =
    "SM2 is not offered by the token's PKCS#11 module; nothing is signed in software instead";

// An operator on the token the settings name. The token is opened at first use; when it cannot
// be opened the operator shows no certificates.
std::unique_ptr<IKeyOperator> MakeTokenKeyOperator(const TokenSettings& settings);

}  // namespace pkcs11
