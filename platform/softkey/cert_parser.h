// The certificate parser the seal service reads certificate facts through.
//
// DecodeCert takes a certificate as Base64 DER text (white space allowed) and returns a parser,
// or null when the text is not one DER certificate. The caller owns the parser and gives it
// back with ReleaseCertParser. Operations are in the order of the vendor interface the service
// was written against (slot numbers in the comments).
#pragma once

#include <cstdint>
#include <string>

class CVEMO_CertParser {
 public:
  virtual ~CVEMO_CertParser() = default;
  // Slot 1: subject as one line ("CN=...,O=...").
  virtual std::u16string GetSubject() = 0;
  // Slot 2: serial number, upper-case hexadecimal without separators.
  virtual std::u16string GetSerialNumber() = 0;
  // Slot 3: holder name: the subject's common name, else the whole subject line.
  virtual std::u16string GetHolderName() = 0;
  // Slot 4: issuer as one line.
  virtual std::u16string GetIssuer() = 0;
  // Slot 7: signature algorithm OID, dotted ("1.2.156.10197.1.501" for SM2 with SM3).
  virtual std::u16string GetSignatureAlgorithmOid() = 0;
  // Slots 8 and 9: start and end of validity, seconds since 1970 (UTC).
  virtual int64_t GetValidFrom() = 0;
  virtual int64_t GetValidTo() = 0;
  // Slot 10: the value of the extension `oid` (narrow dotted text). Returns non-zero when the
  // certificate has it: buffer then holds the extension's DER value (its 2-byte tag and length
  // header, then the text), cut to *size bytes and zero-terminated when room is left; *size
  // becomes the value's full length. Returns 0 when absent.
  virtual int GetExtension(const char* oid, char* buffer, uint32_t* size) = 0;
};

extern "C" {
CVEMO_CertParser* DecodeCert(const char16_t* text);
void ReleaseCertParser(CVEMO_CertParser* parser);
}
