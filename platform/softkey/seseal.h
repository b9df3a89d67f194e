// The electronic seal (SESeal) of an SM2 slot, following GB/T 38540: a DER structure holding
// the seal's header, code, property (kind, name, holder certificates, dates), picture and
// extensions, signed with SM2/SM3 by the certificate that made the seal.
//
//   SESeal      ::= SEQUENCE { eSealInfo SES_SealInfo, cert OCTET STRING (maker certificate),
//                              signatureAlgorithm OID, signData BIT STRING }
//   SES_SealInfo ::= SEQUENCE { header SEQUENCE { id IA5String "ES", version INTEGER 4,
//                                                 vid IA5String },
//                               esID IA5String, property SES_ESPropertyInfo,
//                               picture SEQUENCE { type IA5String, data OCTET STRING,
//                                                  width INTEGER, height INTEGER },  -- mm
//                               extDatas SEQUENCE OF ExtData OPTIONAL }
//   SES_ESPropertyInfo ::= SEQUENCE { type INTEGER, name UTF8String, certListType INTEGER (1),
//                                     certList SEQUENCE OF OCTET STRING,
//                                     createDate, validStart, validEnd GeneralizedTime }
//   ExtData     ::= SEQUENCE { extnID OID, critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING }
//
// signData is the maker's SM2 signature over the DER of eSealInfo. docs/key-device.md has the
// details, including the two extensions (seal type name, platform code).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/softkey/ossl.h"

namespace softkey {

// Extension identifiers of our own (under a UUID arc, so they need no registration).
inline constexpr char kSealTypeNameOid[] = "2.25.312234260178150911238894007770340105045.1";
inline constexpr char kPlatformCodeOid[] = "2.25.312234260178150911238894007770340105045.2";
inline constexpr char kSealVendorId[] = "sealcad";

struct SealInfo {
  std::string headerId = "ES";
  int64_t version = 4;
  std::string vendorId = kSealVendorId;
  std::string code;       // esID
  int64_t kind = 1;       // property type: 1 unit seal, 2 personal seal
  std::string name;       // UTF-8
  std::vector<Bytes> certs;  // DER of the certificates that may use the seal
  std::time_t createDate = 0;
  std::time_t validStart = 0;
  std::time_t validEnd = 0;
  std::string pictureType;  // e.g. "rle", "png"
  Bytes picture;
  int64_t widthMm = 0;
  int64_t heightMm = 0;
  std::string typeName;      // UTF-8 seal type name (extension)
  std::string platformCode;  // extension; empty or "000000" = seal held on the key
};

struct SESeal {
  SealInfo info;
  Bytes infoDer;     // the exact signed bytes
  Bytes makerCert;   // DER
  std::string signatureAlgorithm;
  Bytes signature;
  Bytes whole;       // the whole SESeal DER
};

Bytes EncodeSealInfo(const SealInfo& info);
// The signed seal; empty when the maker key is not an SM2 key or signing fails.
Bytes BuildSeal(const SealInfo& info, X509* makerCert, EVP_PKEY* makerKey);
// Parses a seal; false on any structural fault (wrong tags, truncation, trailing bytes).
bool ParseSeal(const unsigned char* data, size_t size, SESeal& out);
// The maker's signature is right and `when` lies inside the seal's validity.
bool SealIsValid(const SESeal& seal, std::time_t when);
// The certificate (DER) is one of those the seal lists.
bool SealListsCert(const SESeal& seal, const Bytes& certDer);

}  // namespace softkey
