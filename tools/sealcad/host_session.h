// One run of the host inside sealcad: installs the frontend, sets the key-device folder,
// loads the module, opens drawings, and at the end closes every drawing (the modules see
// them go) and unloads every module.
//
// A session borrows the frontend (it must outlive the session) and is the only one in the
// process at a time.
#pragma once

#include <string>

#include "host/runtime/frontend.h"
#include "tools/sealcad/command_line.h"

class AcApDocument;

// The module sealcad loads when no --module is given: ../lib/sealcad/ArxVemoCad.arx relative
// to the running executable.
std::string defaultModulePath();

class HostSession {
 public:
  HostSession(HostFrontend& frontend, const GlobalOptions& options);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  enum class ModuleOutcome { Loaded, Skipped, Missing, Failed };
  // Loads the module the options name (unless --no-module); *message explains every outcome
  // but Loaded and Skipped.
  ModuleOutcome loadModule(std::string* message);

  // Opens a drawing and makes it current, then runs what the modules queued on load.
  // kExitOk, or kExitUnreadable with the reader's message (escaped for display) in *message.
  int openDrawing(const std::string& path, bool readOnly, const std::string& saveTo, AcApDocument** doc,
                  std::string* message);

  // Closes every drawing and unloads every module; returns `status` made more severe by a
  // save that failed at any time during the session. Idempotent.
  int finish(int status);

 private:
  const GlobalOptions& options_;
  HostFrontend* previousFrontend_;
  bool finished_ = false;
  bool saveFailureReported_ = false;
};
