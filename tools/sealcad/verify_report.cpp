#include "tools/sealcad/verify_report.h"

#include "host/runtime/text_escape.h"
#include "tools/sealcad/exit_status.h"

namespace {

std::string Shown(const Json::Value& value) { return escapeForDisplayUtf8(value.asString()); }

// "holder, serial 0A1B" of the certificate inside the signature, or empty when unknown.
std::string Signer(const Json::Value& seal) {
  const std::string holder = seal["signerHolder"].asString();
  const std::string serial = seal["signerSerial"].asString();
  if (holder.empty() && serial.empty()) return {};
  return holder + ", serial " + serial;
}

}  // namespace

int DrawingStatus(const DrawingVerification& result) {
  if (!result.error.empty()) return kExitUnreadable;
  if (result.seals.empty()) return kExitNoSeal;
  for (const Json::Value& seal : result.seals)
    if (!seal["valid"].asBool()) return kExitRefused;
  return kExitOk;
}

void PrintTextReport(const DrawingVerification& result, std::ostream& out) {
  out << "Drawing: " << escapeForDisplayUtf8(result.drawing) << "\n";
  if (!result.error.empty()) {
    out << "  cannot be read: " << result.error << "\n\n";
    return;
  }
  int valid = 0;
  for (const Json::Value& seal : result.seals) {
    const bool ok = seal["valid"].asBool();
    valid += ok ? 1 : 0;
    out << "  " << Shown(seal["name"]) << ": " << (ok ? "valid" : "INVALID") << "\n";
    out << "    seal name (record's claim):   " << Shown(seal["signName"]) << "\n";
    out << "    seal type (record's claim):   " << Shown(seal["signType"]) << "\n";
    out << "    seal code (record's claim):   " << Shown(seal["signCode"]) << "\n";
    out << "    company (record's claim):     " << Shown(seal["company"]) << "\n";
    out << "    credit code (record's claim): " << Shown(seal["creditCode"]) << "\n";
    out << "    valid (record's claim):       " << Shown(seal["validFrom"]) << " ~ " << Shown(seal["validTo"]) << "\n";
    out << "    signer (from the signature):  " << escapeForDisplayUtf8(Signer(seal)) << "\n";
    out << "    signing time:                 " << Shown(seal["signTime"]) << "\n";
    out << "    time stamp:                   "
        << (seal["timeStamp"].asString().empty() ? std::string("none") : Shown(seal["timeStamp"])) << "\n";
    std::string layers;
    for (const Json::Value& layer : seal["layers"]) layers += (layers.empty() ? "" : ", ") + Shown(layer);
    out << "    protected layers:             " << layers << "\n";
    if (!ok) out << "    reason:                       " << Shown(seal["reason"]) << "\n";
  }
  const int total = static_cast<int>(result.seals.size());
  if (total == 0) out << "  no seal\n";
  out << "  seals: " << total << ", valid: " << valid << ", invalid: " << total - valid << "\n\n";
}

std::string JsonReport(const std::vector<DrawingVerification>& results, int exitCode) {
  Json::Value root;
  root["drawings"] = Json::Value(Json::arrayValue);
  for (const DrawingVerification& result : results) {
    Json::Value drawing;
    drawing["drawing"] = result.drawing;
    int valid = 0;
    Json::Value seals(Json::arrayValue);
    for (const Json::Value& seal : result.seals) {
      valid += seal["valid"].asBool() ? 1 : 0;
      Json::Value item;
      for (const char* key : {"name", "valid", "signName", "signType", "signCode", "company", "creditCode",
                              "validFrom", "validTo", "signTime"})
        item[key] = seal[key];
      item["signer"] = Signer(seal);
      item["timeStamp"] = seal["timeStamp"];
      item["version"] = seal["version"];
      item["layers"] = seal["layers"];
      item["reason"] = seal["reason"];
      seals.append(item);
    }
    drawing["total"] = static_cast<int>(result.seals.size());
    drawing["valid"] = valid;
    drawing["invalid"] = static_cast<int>(result.seals.size()) - valid;
    drawing["seals"] = seals;
    if (!result.error.empty()) drawing["error"] = result.error;
    root["drawings"].append(drawing);
  }
  root["exitCode"] = exitCode;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "  ";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, root) + "\n";
}
