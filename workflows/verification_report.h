// The results of the last verify command as a JSON text, for a host program that wants more
// than the dialog shows (sealcad verify).
//
// The module exports them as the C function
//   const char* ArxVemoCadVerificationReport();
// which answers UTF-8 JSON owned by the module, valid until the next call:
//   {"seals": [SEAL, ...]}
// in the order the seals were listed, where each SEAL is the seal object of the verify report
// (docs/verify-report.md: name, valid, reasonCode, reason, version, layers, timeStamp,
// integrity, signer, time, claims, coverage, warnings). Main thread only.
#pragma once

#include <json/json.h>

#include <string>

#include "workflows/verified_seal.h"

namespace workflows {

inline constexpr char kVerificationReportSymbol[] = "ArxVemoCadVerificationReport";

// The seal object of one verified seal.
Json::Value SealReport(const std::u16string& name, const VerifiedSeal& seal);

std::string VerificationReportJson();

}  // namespace workflows
