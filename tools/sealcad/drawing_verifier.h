// Verifies drawings one at a time in this process: a host session with the module loaded, the
// module's verify command run on each drawing (its dialog closed at once) and the module's
// report of what it found read back.
#pragma once

#include <memory>
#include <string>

#include "host/runtime/scripted_frontend.h"
#include "tools/sealcad/command_line.h"
#include "tools/sealcad/host_session.h"
#include "tools/sealcad/module_run.h"
#include "tools/sealcad/verify_report.h"

class DrawingVerifier {
 public:
  explicit DrawingVerifier(const GlobalOptions& global);

  // Loads the module. kExitOk, else the status the run ends with, after saying why on
  // standard error.
  int start();
  // Verifies one drawing into *result (a drawing that cannot be read is a result too). kExitOk,
  // else the status the run ends with when the module cannot verify at all.
  int verify(const std::string& path, DrawingVerification* result);
  // Closes the session; `status` made more severe by anything the session saw go wrong.
  int finish(int status) { return session_.finish(status); }

 private:
  const GlobalOptions& global_;
  ScriptedFrontend host_;
  HostSession session_;
  VerificationReportFn report_ = nullptr;
};
