// Small helpers of the tests that drive the installed programs through a shell: the
// environment ctest hands them, quoting for /bin/sh, running a command (and catching what it
// printed), and reading a whole file.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/os/testing/test_files.h"

namespace sealtest {

// The environment variable, or `fallback` when it is not set.
inline std::string env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

// `text` as one /bin/sh word, whatever characters it holds.
inline std::string shellQuoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `command` with /bin/sh: its exit status (128 + the signal number when the shell reports
// a killed command), or -1 when the shell itself did not exit normally.
inline int shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The whole file as bytes; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) { return platform::testing::ReadFileText(path); }

// What a command run through the shell gave: its exit status (as shell() gives it) and what
// it printed on standard output and standard error.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `command` with /bin/sh in `folder`, with standard output and standard error caught in
// stdout.txt and stderr.txt there. Standard input is `input` (written to stdin.txt there), or
// empty (/dev/null) without it.
inline Outcome runIn(const std::filesystem::path& folder, const std::string& command,
                     const std::optional<std::string>& input = std::nullopt) {
  if (input) std::ofstream(folder / "stdin.txt", std::ios::binary) << *input;
  Outcome o;
  o.status = shell("cd " + shellQuoted(folder.string()) + " && " + command + (input ? " <stdin.txt" : " </dev/null") +
                   " >stdout.txt 2>stderr.txt");
  o.out = slurp(folder / "stdout.txt");
  o.err = slurp(folder / "stderr.txt");
  return o;
}

// Environment assignments for a command line that preloads the save-fault library: the
// library itself, and (in the sanitizer build) leave to skip the check that the sanitizer's
// runtime comes first in the list of loaded libraries.
inline std::string saveFaultPreload() {
  std::string asan = env("ASAN_OPTIONS", "");
  asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  return "ASAN_OPTIONS=" + shellQuoted(asan) + " LD_PRELOAD=" + shellQuoted(env("SEALCAD_SAVE_FAULT_LIB", ""));
}

}  // namespace sealtest
