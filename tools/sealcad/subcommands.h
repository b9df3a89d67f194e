// The subcommands of sealcad. Each takes the parsed command line and answers an exit status
// (tools/sealcad/exit_status.h); usage errors in option values answer kExitUsage with the
// message on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/sealcad/command_line.h"
#include "tools/sealcad/option_values.h"

int runShell(const GlobalOptions& global, const ParsedCommand& command);
int runSign(const GlobalOptions& global, const ParsedCommand& command);
int runVerify(const GlobalOptions& global, const ParsedCommand& command);
int runRevoke(const GlobalOptions& global, const ParsedCommand& command);
int runAbout(const GlobalOptions& global, const ParsedCommand& command);
int runKeys(const GlobalOptions& global, const ParsedCommand& command);
int runSeals(const GlobalOptions& global, const ParsedCommand& command);
int runReport(const GlobalOptions& global, const ParsedCommand& command);

// The requests the option parsers build, for the actions that carry them out.
struct SignRequest {
  std::string drawing;
  std::optional<std::string> output;
  std::optional<int> cert;
  PinSource pin;
  std::optional<std::vector<std::string>> layers;
  std::optional<PlanePoint> at;
  std::optional<PlanePoint> corner;
  // --if-no-time-stamp: the answer when the time-stamp server fails (true: sign without one).
  std::optional<bool> withoutTimeStamp;
};
struct VerifyRequest {
  std::vector<std::string> drawings;  // drawings and folders of drawings, as given
  bool json = false;
  bool jsonLines = false;             // --jsonl: one drawing's object a line
  int jobs = 0;                       // --jobs: drawings verified at once; 0: one per processor
  std::vector<std::string> trust;  // --trust: absolute paths of CA files or folders
};
struct ReportRequest {
  std::string drawing;
  std::string output;
  bool pdf = false;                // by the output's extension: .pdf, else .html or .htm
  std::vector<std::string> trust;  // as verify's --trust
};
struct RevokeRequest {
  std::string drawing;
  std::string seal;  // "SIGN_DICTn"
  int slot = 0;
  std::optional<std::string> output;
  PinSource pin;
};

// Option parsers, separate from the actions so they can be tested alone. False with a
// message in *error on a bad value.
bool buildSignRequest(const ParsedCommand& command, SignRequest* request, std::string* error);
bool buildVerifyRequest(const ParsedCommand& command, VerifyRequest* request, std::string* error);
bool buildRevokeRequest(const ParsedCommand& command, RevokeRequest* request, std::string* error);
bool buildReportRequest(const ParsedCommand& command, ReportRequest* request, std::string* error);

// Hands verify's --trust paths to the key library (through $SEALCAD_TRUST, before the module
// is loaded); nothing when there are none.
void PassTrustAnchors(const std::vector<std::string>& paths);

// Prints "sealcad: <message>" on standard error and answers kExitUsage.
int usageError(const std::string& message);
// For subcommands whose action is not wired yet.
int notAvailableYet(const std::string& subcommand);
