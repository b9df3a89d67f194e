// Verifying many drawings on every core: worker processes forked from sealcad, each with a host
// session and module of its own (the host's database, its document manager and the module's
// last report are one per process, so drawings cannot share a process between threads).
// Workers take one drawing at a time, so a large drawing does not hold up the others.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/sealcad/command_line.h"
#include "tools/sealcad/verify_report.h"

// The processors this process may run on (at least 1).
int AvailableProcessors();

// Verifies the drawings `paths[i]` for every i in `indexes`, in `workers` processes (at most one
// per drawing). `done(i, result)` is called in this process as each result comes back, in any
// order. A worker that dies while verifying a drawing leaves that drawing a result that says so
// (status 3) and is replaced. kExitOk, or the status the run ends with when the module cannot
// verify at all (every worker is then stopped after its drawing, and the first worker's reason
// is printed on standard error).
int VerifyInWorkers(const GlobalOptions& global, const std::vector<std::string>& paths,
                    const std::vector<std::size_t>& indexes, int workers,
                    const std::function<void(std::size_t, DrawingVerification)>& done);
