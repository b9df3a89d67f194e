/*
 * Chooses the language of the host's own texts once per process: setHostLanguage fixes it
 * outright, otherwise the first call to hostLanguage derives it from the locale variables and
 * keeps the result.
 */
#include "host/runtime/host_language.h"

#include <cstdlib>
#include <optional>

namespace {

std::optional<HostLanguage>& chosen() {
  static std::optional<HostLanguage> language;
  return language;
}

}  // namespace

HostLanguage languageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* name : {lcAll, lcMessages, lang}) {
    if (name == nullptr || *name == '\0') continue;
    // Reading name[1] stays in bounds: name is not empty here, so at worst name[1] is the
    // terminator, as with "z", which gives English.
    return name[0] == 'z' && name[1] == 'h' ? HostLanguage::kChinese : HostLanguage::kEnglish;
  }
  return HostLanguage::kEnglish;
}

HostLanguage hostLanguage() {
  // The environment is read only on the first call; later changes to it have no effect.
  if (!chosen()) chosen() = languageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  return *chosen();
}

void setHostLanguage(HostLanguage language) { chosen() = language; }
