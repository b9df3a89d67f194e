// The key operator: the one object through which the seal service talks to a key device.
//
// IKeyOperator is the backend-neutral interface; the software key device (a folder, see
// docs/key-device.md) is its first implementation, and a hardware-token backend can be added
// beside it. Operations are listed in the order of the vendor interface the seal service was
// written against; the slot number of each is given in its comment.
//
// Ownership: CreateKeyOpertor hands out an operator that the caller releases with
// ReleaseKeyOpertor. An operator remembers the PIN of the last successful login per slot (for
// the signature that follows) and wipes it when released. One operator is used by one thread
// at a time; several processes may use the same key device at once (the login is serialised
// by a lock file).
#pragma once

#include <cstdint>
#include <string>

#include "platform/softkey/records.h"

class IKeyOperator {
 public:
  virtual ~IKeyOperator() = default;

  // Slot 1: number of certificates on the key device; the argument is always 0. 0 when no key
  // device is present.
  virtual int GetCertCount(int reserved) = 0;
  // Slot 2: the signing certificate of slot `index` as Base64 DER; empty when there is none.
  virtual std::u16string GetCert(int index) = 0;
  // Slot 3: the encryption certificate as Base64 DER; empty when there is none.
  virtual std::u16string GetEncCert(int index) = 0;
  // Slot 4: non-zero asks for a time stamp in every following signature (when a server is set).
  virtual void SetTimestampEnabled(int enabled) = 0;
  // Slot 5: the RFC 3161 time-stamp server and its account. Null or empty url: no server.
  virtual void SetTimestampServer(const char16_t* url, const char16_t* user, const char16_t* password) = 0;
  // Slot 6: the key device's own clock (seconds since 1970, UTC); 0 when it has none.
  virtual int64_t GetKeyTime() = 0;
  // Slot 10: PIN login; the PIN is in the ANSI code page. 0 when the PIN is right. *retriesLeft: tries left after this attempt
  // (the full count after a success), 0 when the slot is locked, -1 when the PIN could not be
  // checked at all (no such slot, unreadable slot).
  virtual int Login(int index, const char* pin, int* retriesLeft) = 0;
  // Slot 11: detached CMS SignedData over the data (SHA-256, signer certificate included).
  // *outLength: capacity of `out` on entry, signature size on return. Needs a login on this
  // slot first. 8888: signed, but the time-stamp server failed, so no token is included.
  virtual int Sign(int index, const char* data, uint32_t length, int mode, unsigned char* out,
                   uint32_t* outLength) = 0;
  // Slot 19: the slot's electronic seal (DER). A null buffer asks for the size only; 1 when
  // the buffer is too small (*size then holds the size needed). kNoSealData when the slot has
  // no seal, kSlotCorrupt when its seal file cannot be read or is not a seal.
  virtual int GetSealData(int index, unsigned char* buffer, uint32_t* size) = 0;
  // Slot 20: seal texts and run-length picture of a non-SM2 slot. Returns 1 when the picture
  // is larger than record->pictureCapacity (which then holds the size needed); 0 with empty
  // texts when the slot holds no seal; negative when the slot's seal files are corrupt.
  virtual int GetSealPicture(int index, SealPictureRecord* record) = 0;
  // Slot 21: an SM2 electronic signature over the data. `url` is the platform's signing
  // address, not needed by a software key. A short reason goes into `error` (capacity
  // *errorSize) on failure, or a note when the time-stamp server failed: then, as for Sign,
  // the signature is made without a time stamp and the result is kTimestampFailed (8888).
  virtual int SignSm2(int index, const char* data, uint32_t length, const char* url, unsigned char* out,
                      uint32_t* outLength, char* error, int* errorSize) = 0;
  // Slot 25: the key information JSON (narrow, not zero-terminated). 1 when *size is too small
  // (*size then holds the size needed); on success *size is the text's length.
  virtual int GetKeyInfo(int index, char* buffer, uint32_t* size) = 0;
  // Slot 27: has the verification server at `url` check a signature (JSON over HTTP POST,
  // docs/key-device.md). 0 when the server answered; result->flag says whether it found the
  // signature valid.
  virtual int VerifyOnServer(const char* url, const char* data, uint32_t length, const unsigned char* signature,
                             uint32_t signatureLength, ServerVerifyResult* result) = 0;
};

extern "C" {
// Creates the key operator. With a PKCS#11 token module set ($SEALCAD_PKCS11_MODULE, else
// SetTokenModule) it works on that token; otherwise on the software key device, whose folder
// is found by SetKeyDeviceFolder, else $SEALCAD_UKEY, else <local app data>/VEMOData/UKey.
// `folder` is the calling module's folder (unused). Returns 0 and sets *out, or non-zero.
int CreateKeyOpertor(IKeyOperator** out, const char16_t* folder);
void ReleaseKeyOpertor(IKeyOperator* op);
// Process-wide explicit key device folder (the host's --ukey option); null or empty clears it.
void SetKeyDeviceFolder(const char* path);
// Process-wide PKCS#11 token (the module profile's [UKEY] setting): the module's path and the
// token's label (null or empty: the only token present). A null or empty module clears it;
// $SEALCAD_PKCS11_MODULE and $SEALCAD_PKCS11_TOKEN take precedence.
void SetTokenModule(const char* module, const char* label);
// Process-wide trust anchors of the verifiers (seal_verify.h): one or more paths (UTF-8), one
// per line, each a file of CA certificates or a folder of such files; null or empty clears
// them. The paths of $SEALCAD_TRUST count as well. docs/key-device.md describes both.
void SetTrustAnchors(const char* paths);
}
