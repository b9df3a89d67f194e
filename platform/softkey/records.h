// Fixed-layout records that the key library fills for its callers. The layouts are shared with
// the seal service (sealservice/), which allocates every record and every buffer inside them;
// the library only writes into the capacity it is given. Narrow texts are in the configured ANSI
// code page and always zero-terminated.
#pragma once

#include <cstddef>
#include <cstdint>

// The seal texts and run-length picture of a slot whose certificate is not SM2 (slot 20 of the
// key operator). On entry pictureCapacity is the size of `picture` (0 and a null pointer ask for
// the texts and the needed size only); on return it is the picture's size.
struct SealPictureRecord {
  char sealName[256];
  char sealCode[256];
  char sealTypeName[256];
  char pictureType[128];
  uint32_t widthMm;
  uint32_t heightMm;
  unsigned char* picture;
  int32_t pictureCapacity;
};
static_assert(offsetof(SealPictureRecord, sealCode) == 256);
static_assert(offsetof(SealPictureRecord, sealTypeName) == 512);
static_assert(offsetof(SealPictureRecord, pictureType) == 768);
static_assert(offsetof(SealPictureRecord, widthMm) == 896);
static_assert(offsetof(SealPictureRecord, heightMm) == 900);
static_assert(offsetof(SealPictureRecord, picture) == 904);
static_assert(offsetof(SealPictureRecord, pictureCapacity) == 912);

// The facts of an electronic seal, filled by SESealParse_SESealDataASN. The picture is copied
// only when `picture` is set and pictureCapacity is large enough; pictureCapacity always comes
// back as the picture's size.
struct tagStampInfoC {
  char name[256];
  char type[256];       // seal type name, e.g. "单位专用章"
  char code[256];       // seal code (the seal's identifier)
  char pictureType[128];
  uint32_t widthMm;
  uint32_t heightMm;
  char reserved[10];
  unsigned char* picture;
  uint32_t pictureCapacity;
  uint32_t sealKind;     // the seal's numeric type (1 unit seal, 2 personal seal, ...)
  uint32_t version;      // version of the seal structure (4)
  char vendorId[128];    // header vendor id
  char createDate[128];  // "YYYY/MM/DD HH:MM:SS" UTC, likewise the next two
  char validStart[128];
  char validEnd[128];
  char makerSerial[128];  // serial number of the certificate that made the seal (hex)
  char makerName[128];    // holder name of that certificate
  char headerId[128];     // "ES"
  char signerSerial[128];  // serial number of the first certificate the seal lists
  char extra1[128];       // unused, empty
  char extra2[128];       // unused, empty
  char platformCode[32];
};
static_assert(offsetof(tagStampInfoC, pictureType) == 768);
static_assert(offsetof(tagStampInfoC, widthMm) == 896);
static_assert(offsetof(tagStampInfoC, reserved) == 904);

// The reply of a server verification (slot 27), at the byte offsets the seal service reads.
struct ServerVerifyResult {
  char certificate[16384];    // signer certificate, Base64 DER
  char timeStampText[16384];  // time-stamp token, Base64 DER; empty when none
  char message[2048];         // the server's message text
  int64_t timeStampTime;      // seconds since 1970, UTC; 0 when none
  unsigned char flag;         // 1 when the server found the signature valid, else 0
};
static_assert(offsetof(ServerVerifyResult, timeStampText) == 16384);
static_assert(offsetof(ServerVerifyResult, message) == 32768);
static_assert(offsetof(ServerVerifyResult, timeStampTime) == 34816);
static_assert(offsetof(ServerVerifyResult, flag) == 34824);
