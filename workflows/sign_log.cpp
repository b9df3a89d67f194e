/*
 * Formats the signing log's times and digest, sends the log and reads the current document's name.
 * The two time texts share FormatLocal, which converts to local time and fills a six-field format.
 */
#include "workflows/sign_log.h"

#include <ctime>

#include "config/profile_config.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/editor.h"
#include "platform/os/hex.h"
#include "workflows/sign_workflow.h"

namespace workflows {
namespace {

// Widens each byte on its own, so only ASCII text converts correctly.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

std::u16string FormatLocal(std::int64_t seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // A time that localtime_r cannot convert gives an empty text.
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[64];
  // The format must take six ints in this order: year plus 1900, month plus 1, day, hour, minute,
  // second.
  std::snprintf(text, sizeof text, format, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec);
  return Ascii(text);
}

}  // namespace

std::u16string LogGuidText(std::int64_t seconds) { return FormatLocal(seconds, "%04d%02d%02d%02d%02d%02d"); }

std::u16string LogTimeText(std::int64_t seconds) { return FormatLocal(seconds, "%04d-%02d-%02d %02d:%02d:%02d"); }

std::u16string DigestHead(const std::array<std::uint8_t, 20>& digest) {
  // Keeps 16 of the 20 digest bytes, which gives 32 hex digits.
  const std::string hex = platform::HexText(std::span(digest).first(16));
  return std::u16string(hex.begin(), hex.end());
}

void SendLogIfWanted(sealservice::ISign& service, const sealservice::SignLogRecord& log) {
  // With "1", the log is neither built nor sent.
  if (CProfileConfig::Instance().GetConfigClientType() == u"1") return;
  std::u16string json;
  service.BuildSignLog(log, json);
  // An alert is shown only when sending fails.
  if (service.SendSignLog(json) != 0) acedAlert(kLogFailedText);
}

std::u16string CurrentDocumentName() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  // No document, or a document without a file name, gives an empty name.
  if (doc == nullptr || doc->fileName() == nullptr) return {};
  return doc->fileName();
}

}  // namespace workflows
