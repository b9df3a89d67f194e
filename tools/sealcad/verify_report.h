// The report of sealcad verify: what the module's verification found, per drawing, printed
// as text blocks or as one JSON document (docs/verify-report.md, schema in
// docs/verify-report.schema.json). Texts taken from drawings and certificates are printed with
// control characters escaped.
#pragma once

#include <json/json.h>

#include <ostream>
#include <string>
#include <vector>

// The version of the JSON report's layout; raised whenever a member changes meaning or goes.
inline constexpr int kVerifyReportSchemaVersion = 2;

// One drawing's result. `seals` is the "seals" array of the module's report (see
// workflows/verification_report.h); `error` is set when the drawing could not be read.
struct DrawingVerification {
  std::string drawing;
  std::string error;
  Json::Value seals{Json::arrayValue};
  Json::Value orphanExtensions{Json::arrayValue};  // content extensions without their seal record
  int status = 0;  // the drawing's exit status
};

// 0 all valid (at least one seal), 1 a broken seal, 5 all intact but a signer not trusted,
// 2 no seal, 3 unreadable.
int DrawingStatus(const DrawingVerification& result);

void PrintTextReport(const DrawingVerification& result, std::ostream& out);

// The drawing's object of the JSON report, and back (false when `drawing` is not one).
Json::Value DrawingJson(const DrawingVerification& result);
bool DrawingFromJson(const Json::Value& drawing, DrawingVerification* result);

// The drawing's object on one line, ended by a line break (a line of --jsonl).
std::string JsonLine(const DrawingVerification& result);

// {"schemaVersion": 2, "drawings": [...], "exitCode": E}
std::string JsonReport(const std::vector<DrawingVerification>& results, int exitCode);
