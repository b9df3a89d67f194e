// The language of the host's own texts (prompts, *Cancel*, the messages of the host's
// commands): one per run, English unless the environment names a Chinese locale. Texts of
// modules are theirs and never translated.
#pragma once

#include <string_view>

enum class HostLanguage { kEnglish, kChinese };

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides, as the C
// library's locale rules have it: a name starting with "zh" gives Chinese, anything else
// English. Each argument may be nullptr (not set).
HostLanguage languageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The language of this run, from the environment on first use unless set before.
HostLanguage hostLanguage();
void setHostLanguage(HostLanguage language);

// `english` or `chinese`, whichever this run speaks.
inline std::u16string_view hostText(std::u16string_view english, std::u16string_view chinese) {
  return hostLanguage() == HostLanguage::kChinese ? chinese : english;
}
