/*
 * Keeps the process-wide token settings behind a mutex and decides which settings apply. The
 * SEALCAD_PKCS11_* environment variables win when they name a module; otherwise the settings last
 * stored by SetProcessTokenSettings apply.
 */
#include "platform/pkcs11/token_settings.h"

#include <cstdlib>
#include <mutex>

namespace pkcs11 {

namespace {

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

TokenSettings& ProcessSettings() {
  static TokenSettings settings;
  return settings;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

TokenSettings ResolveTokenSettings() {
  TokenSettings fromEnvironment{Environment("SEALCAD_PKCS11_MODULE"), Environment("SEALCAD_PKCS11_TOKEN")};
  // A token label set in the environment counts only together with an environment module.
  if (!fromEnvironment.module.empty()) return fromEnvironment;
  std::lock_guard<std::mutex> lock(SettingsMutex());
  return ProcessSettings();
}

void SetProcessTokenSettings(const TokenSettings& settings) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  ProcessSettings() = settings;
}

}  // namespace pkcs11
