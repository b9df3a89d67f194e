// Test helpers for the key library: temporary key devices with quick slots, pictures, and a
// way to run the openssl command.
#pragma once

#include <string>

#include "platform/os/testing/test_files.h"
#include "platform/softkey/ossl.h"
#include "platform/softkey/provision.h"

namespace softkey::testing {

using platform::testing::TempDir;

inline constexpr char kPin[] = "12345678";
inline constexpr char kAdminPin[] = "admin-secret";

// Slot options that are fast to create (low key derivation cost) with a seal for every
// algorithm: an electronic seal for sm2, a run-length picture record for rsa and ec.
SlotOptions QuickSlot(const std::string& algorithm);

// A 100 x 100 run-length picture: a filled square of ink in a white field.
Bytes SampleRunLengthPicture();

// Creates a slot and returns its folder; fails the current test on error.
std::string AddSlot(const std::string& deviceDir, const SlotOptions& options);

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& data);
void WriteText(const std::string& path, const std::string& text);

// Runs a shell command line; returns its exit status and puts standard output and error into
// *output when given.
int Run(const std::string& commandLine, std::string* output = nullptr);

// Single-quotes a text for the shell.
std::string Quote(const std::string& text);

}  // namespace softkey::testing
