// What a slot of a key device holds, described the same way by every program that shows it
// (sealcad keys, ukeytool list): the certificate's holder, serial, algorithms, validity and the
// seal on the slot, as facts and as JSON.
//
// The description is read through the key operator, so it shows what the seal service itself
// would see. DescribeKeySlot is exported from the key library for programs that open it at run
// time; both sides are built by the same compiler from this header.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

class IKeyOperator;

struct KeySlotDescription {
  bool certificateReadable = false;
  std::string holder;            // UTF-8, as the certificate has it (not escaped)
  std::string subject;
  std::string issuer;
  std::string serial;            // upper-case hexadecimal
  std::string keyAlgorithm;      // "RSA 2048", "ECDSA P-256", "SM2", or OpenSSL's name
  std::string signatureOid;      // the certificate's signature algorithm, dotted
  std::string signatureName;     // its OpenSSL long name ("SM2-with-SM3"), empty when unknown
  int64_t validFrom = 0;         // seconds since 1970, UTC
  int64_t validTo = 0;
  // The seal on the slot: "electronic" (an SM2 slot's seal), "picture" (the seal picture record
  // of other slots), "none", or "damaged" (its files cannot be read).
  std::string sealKind = "none";
  std::string sealName;          // UTF-8
  std::string sealType;
  std::string sealCode;
};

extern "C" {
// Fills *out for slot `index` of the key device behind `key`. Returns 0, or non-zero when the
// slot does not exist.
int DescribeKeySlot(IKeyOperator* key, int index, KeySlotDescription* out);
}

// The helpers below are inline so that programs opening the library at run time share them.

// "SM2 (SM2-with-SM3, 1.2.156.10197.1.501)": the key algorithm with the signature algorithm's
// name beside its OID.
inline std::string AlgorithmText(const KeySlotDescription& slot) {
  std::string signature = slot.signatureName.empty() ? slot.signatureOid : slot.signatureName + ", " + slot.signatureOid;
  return slot.keyAlgorithm + " (" + signature + ")";
}

// "示例章 (公章, code 1), electronic seal", "(none)" or "(damaged seal)": the seal as one line.
inline std::string SealText(const KeySlotDescription& slot) {
  if (slot.sealKind == "none") return "(none)";
  if (slot.sealKind == "damaged") return "(damaged seal)";
  std::string text = slot.sealName + " (" + slot.sealType;
  if (!slot.sealCode.empty()) text += ", code " + slot.sealCode;
  return text + ")" + (slot.sealKind == "electronic" ? ", electronic seal" : ", seal picture");
}

// One slot as a JSON object; every program's --json output uses these member names.
inline Json::Value SlotJson(int index, const KeySlotDescription& slot) {
  Json::Value out;
  out["index"] = index;
  out["certificateReadable"] = slot.certificateReadable;
  out["holder"] = slot.holder;
  out["subject"] = slot.subject;
  out["issuer"] = slot.issuer;
  out["serial"] = slot.serial;
  out["keyAlgorithm"] = slot.keyAlgorithm;
  out["signatureAlgorithm"] = slot.signatureName;
  out["signatureAlgorithmOid"] = slot.signatureOid;
  out["validFrom"] = Json::Int64(slot.validFrom);
  out["validTo"] = Json::Int64(slot.validTo);
  Json::Value seal;
  seal["kind"] = slot.sealKind;
  seal["name"] = slot.sealName;
  seal["type"] = slot.sealType;
  seal["code"] = slot.sealCode;
  out["seal"] = seal;
  return out;
}
