/*
 * Builds fixtures for key library tests: slot options with cheap key derivation and a seal
 * picture, slot creation that reports failure through gtest, whole-file byte and text I/O, and a
 * shell runner with its quoting helper. Run and Quote work as a pair: the paths these tests hand
 * to Run go through Quote first, so spaces or quotes in temporary folder names reach the openssl
 * command intact.
 */
#include "platform/softkey/testing/key_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace softkey::testing {

Bytes SampleRunLengthPicture() {
  std::string header = "8888888888888";
  header += std::string("100\0", 4);
  header += std::string("100\0", 4);
  header += "3";
  Bytes out(header.begin(), header.end());
  // Rows 20 to 79 each get 20 background pixels and then 60 ink pixels, so the ink forms a 60 x 60
  // square that starts 20 pixels in from the left and 20 rows down; the other 40 rows are only the
  // end-of-row byte.
  for (int row = 0; row < 100; ++row) {
    if (row >= 20 && row < 80) {
      out.push_back(0x20 + 20);  // 20 background pixels
      out.push_back(0xC0);       // 60 ink pixels as a long run
      out.push_back(60);
    }
    out.push_back(0x00);
  }
  return out;
}

SlotOptions QuickSlot(const std::string& algorithm) {
  SlotOptions o;
  o.algorithm = algorithm;
  o.subject = "/CN=测试 " + algorithm + "/O=示例公司";
  o.pin = kPin;
  o.adminPin = kAdminPin;
  o.retries = 3;
  o.kdfIterations = 10000;
  o.keyId = "KID-" + algorithm;
  o.sealName = "示例公司合同专用章";
  o.sealType = "合同专用章";
  o.sealCode = "4401000012345";
  o.sealPicture = SampleRunLengthPicture();
  o.sealPictureType = "RLE";
  o.sealWidthMm = 42;
  o.sealHeightMm = 40;
  o.platformCode = "000000";
  return o;
}

std::string AddSlot(const std::string& deviceDir, const SlotOptions& options) {
  ProvisionResult r = CreateSlot(deviceDir, options);
  // This is an EXPECT, not an ASSERT, so a failed creation marks the test as failed but the caller
  // still continues with whatever folder r.dir holds.
  EXPECT_TRUE(r.ok) << r.message;
  return r.dir;
}

Bytes ReadAll(const std::string& path) { return platform::testing::ReadFileBytes(path); }

void WriteAll(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void WriteText(const std::string& path, const std::string& text) { WriteAll(path, Bytes(text.begin(), text.end())); }

int Run(const std::string& commandLine, std::string* output) {
  // Standard error is merged into the pipe so that openssl diagnostics end up in *output beside
  // the normal output.
  std::string line = commandLine + " 2>&1";
  FILE* p = ::popen(line.c_str(), "r");
  if (p == nullptr) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = ::pclose(p);
  if (output != nullptr) *output = text;
  // A child that was ended by a signal is reported as -1, the same value as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A quote closes the string, adds an escaped quote and opens the string again, so it's
      // becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace softkey::testing
