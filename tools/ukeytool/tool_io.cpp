/*
 * Shared output and input helpers for the ukeytool commands. Usage and Failed print to standard
 * error and return the exit status: 64 for misuse and 1 for failure. ReadPin takes a PIN from a
 * file, Option looks up an option value, and DateText formats epoch seconds as UTC.
 */
#include "tools/ukeytool/tool_io.h"

#include <cstdio>
#include <ctime>

#include "platform/softkey/file_io.h"
#include "platform/softkey/text.h"

namespace ukeytool {

int Usage(const char* help, const std::string& error) {
  if (!error.empty()) std::fprintf(stderr, "ukeytool: %s\n", error.c_str());
  std::fputs(help, stderr);
  return 64;
}

int Failed(const std::string& message) {
  std::fprintf(stderr, "ukeytool: %s\n", message.c_str());
  return 1;
}

std::optional<std::string> ReadPin(const std::string& path) {
  auto text = softkey::ReadTextFileCapped(path, 4096);
  if (!text) return std::nullopt;
  // Keeps only the text before the first newline. When the file has no newline, find gives npos
  // and substr keeps the whole text.
  std::string pin = text->substr(0, text->find('\n'));
  if (!pin.empty() && pin.back() == '\r') pin.pop_back();
  // The trailing carriage return of a CRLF file is dropped above. The whole file buffer is then
  // wiped, so the PIN and any later lines do not linger in the original string.
  softkey::WipeString(*text);
  return pin;
}

std::string Option(const Arguments& a, const std::string& name) {
  auto it = a.options.find(name);
  return it == a.options.end() ? std::string() : it->second;
}

std::string DateText(int64_t seconds) {
  std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

}  // namespace ukeytool
