// The results of the last verify command as a JSON text, for a host program that wants more
// than the dialog shows (sealcad verify).
//
// The module exports them as the C function
//   const char* ArxVemoCadVerificationReport();
// which answers UTF-8 JSON owned by the module, valid until the next call:
//   {"seals": [{"name", "valid", "signName", "signType", "signCode", "company", "creditCode",
//               "validFrom", "validTo", "signTime", "signerHolder", "signerSerial",
//               "timeStamp", "version", "layers": [...], "reason"}]}
// in the order the seals were listed. The seal texts are the record's claims; signerHolder and
// signerSerial come from the certificate inside the signature. Main thread only.
#pragma once

#include <string>

namespace workflows {

inline constexpr char kVerificationReportSymbol[] = "ArxVemoCadVerificationReport";

std::string VerificationReportJson();

}  // namespace workflows
