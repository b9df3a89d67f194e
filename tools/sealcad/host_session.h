// One run of the host inside sealcad: installs the frontend, sets the key-device folder,
// loads the module, opens drawings, and at the end closes every drawing (the modules see
// them go) and unloads every module.
//
// A session borrows the frontend (it must outlive the session) and is the only one in the
// process at a time.
#pragma once

#include <chrono>
#include <string>

#include "host/runtime/frontend.h"
#include "tools/sealcad/command_line.h"

class AcApDocument;

// The module sealcad loads when no --module is given: ../lib/sealcad/ArxVemoCad.arx relative
// to the running executable.
std::string defaultModulePath();

// How long opening a drawing for writing waits while another program holds its lock:
// $SEALCAD_LOCK_WAIT seconds (a decimal number from 0 to 3600), else kDefaultLockWait.
inline constexpr std::chrono::milliseconds kDefaultLockWait{10000};
std::chrono::milliseconds lockWaitFromEnvironment();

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
  // kExitOk; kExitUnreadable with the reader's message (escaped for display) in *message; or,
  // when writing was asked for and the host could only open the drawing read-only (no write
  // permission, locked by another program), kExitUnwritable with the reason.
  // With `readOnlyFallback` (the shell), such a drawing stays open read-only instead: kExitOk,
  // and *message gives the reason.
  int openDrawing(const std::string& path, bool readOnly, const std::string& saveTo, AcApDocument** doc,
                  std::string* message, bool readOnlyFallback = false);

  // Closes every drawing and unloads every module; returns `status` made more severe by a
  // save that failed at any time during the session. Idempotent.
  int finish(int status);

 private:
  const GlobalOptions& options_;
  HostFrontend* previousFrontend_;
  bool finished_ = false;
  bool saveFailureReported_ = false;
};
