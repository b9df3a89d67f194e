/*
 * Turns registry seals and signing-log entries into text for people, JSON and CSV, and converts
 * times between UTC text and seconds since 1970. The text lists put one entry per line with "-"
 * for an empty field. Both JSON lists go through one shared writer, and each log body is embedded
 * as parsed JSON when it parses. Every format shows a log's arrival time through UtcTimeText,
 * whose output ParseUtcTime reads back, so times typed on the command line match times printed.
 */
#include "tools/sealcloud/log_formats.h"

#include <json/json.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace sealcloud {
namespace {

std::string Written(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

// Gives the body as a JSON value when it parses, so the log shows as an object; otherwise it gives
// the raw text as a JSON string, so no entry is lost. The stack limit caps nesting depth at 64
// while parsing.
Json::Value ParsedOrText(const std::string& body) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  Json::Value value;
  std::string problems;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (reader->parse(body.data(), body.data() + body.size(), &value, &problems)) return value;
  return Json::Value(body);
}

std::string Shown(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

std::string SealsText(const std::vector<SealEntry>& seals) {
  std::string out;
  for (const SealEntry& s : seals) {
    out += s.certSN + "  " + Shown(s.signName) + "  code " + Shown(s.signCode) + "  " + Shown(s.signCompany) +
           "  " + Shown(s.signTypeName) + "  valid " + Shown(s.validityBefore) + " to " + Shown(s.validityAfter) +
           "\n";
  }
  // An empty list prints one explanatory line instead of nothing.
  if (seals.empty()) out = "no seals registered\n";
  return out;
}

std::string SealsJson(const std::vector<SealEntry>& seals) {
  Json::Value list(Json::arrayValue);
  for (const SealEntry& s : seals) {
    Json::Value item(Json::objectValue);
    item["certSN"] = s.certSN;
    item["encCert"] = s.encCert;
    item["signName"] = s.signName;
    item["signCompany"] = s.signCompany;
    item["signCode"] = s.signCode;
    item["signTypeName"] = s.signTypeName;
    item["orgCode"] = s.orgCode;
    item["creditCode"] = s.creditCode;
    item["signApp"] = s.signApp;
    item["validityBefore"] = s.validityBefore;
    item["validityAfter"] = s.validityAfter;
    item["createTime"] = s.createTime;
    item["signType"] = s.signType;
    item["signStatus"] = s.signStatus;
    item["width"] = s.width;
    item["height"] = s.height;
    item["packType"] = s.packType;
    item["bindType"] = s.bindType;
    // Only the picture's byte count is exported, not its bytes.
    item["pictureBytes"] = static_cast<Json::UInt64>(s.picture.size());
    item["expiry"]["ret"] = s.expiryRet;
    item["expiry"]["msg"] = s.expiryMsg;
    list.append(item);
  }
  return Written(list);
}

std::string SignLogsText(const std::vector<SignLogEntry>& entries) {
  std::string out;
  for (const SignLogEntry& e : entries) {
    out += std::to_string(e.id) + "  " + UtcTimeText(e.received) + "  " + Shown(e.peer) + "  cert " +
           Shown(e.certSN) + "  seal " + Shown(e.sealCode) + "  drawing " + Shown(e.drawing) + "\n";
  }
  if (entries.empty()) out = "no signing logs\n";
  return out;
}

std::string SignLogsJson(const std::vector<SignLogEntry>& entries) {
  Json::Value list(Json::arrayValue);
  for (const SignLogEntry& e : entries) {
    Json::Value item(Json::objectValue);
    item["id"] = static_cast<Json::Int64>(e.id);
    item["received"] = UtcTimeText(e.received);
    item["peer"] = e.peer;
    item["cert"] = e.certSN;
    item["drawing"] = e.drawing;
    item["sealCode"] = e.sealCode;
    item["log"] = ParsedOrText(e.body);
    list.append(item);
  }
  return Written(list);
}

std::string SignLogsCsv(const std::vector<SignLogEntry>& entries) {
  std::string out = "id,received,peer,cert,drawing,seal_code,log\r\n";
  for (const SignLogEntry& e : entries) {
    out += std::to_string(e.id) + "," + UtcTimeText(e.received) + "," + CsvField(e.peer) + "," +
           CsvField(e.certSN) + "," + CsvField(e.drawing) + "," + CsvField(e.sealCode) + "," + CsvField(e.body) +
           "\r\n";
  }
  return out;
}

// Only a comma, a quote, CR or LF forces quoting. Example: a"b becomes "a""b" inside surrounding
// quotes, while plain text comes back unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::optional<int64_t> ParseUtcTime(const std::string& text) {
  std::tm parts{};
  int consumed = 0;
  // The length picks the form: 10 characters is a date at midnight. Anything else must start with
  // 19 characters of date and time and may end only in "Z".
  const bool dateOnly = text.size() == 10;
  if (dateOnly) {
    // %n stores how many characters were read, and requiring 10 rejects any text that is left over
    // after the day.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &consumed) != 3 ||
        consumed != 10) {
      return std::nullopt;
    }
  } else {
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6 ||
        consumed != 19) {
      return std::nullopt;
    }
    const std::string rest = text.substr(19);
    if (!rest.empty() && rest != "Z") return std::nullopt;
  }
  // The ranges are checked before timegm, which would otherwise quietly carry an hour of 25 into
  // the next day.
  if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
      parts.tm_min > 59 || parts.tm_sec > 60 || parts.tm_hour < 0 || parts.tm_min < 0 || parts.tm_sec < 0) {
    return std::nullopt;
  }
  // The day and month as given, kept to compare with what timegm leaves in parts after it
  // normalizes them.
  const int day = parts.tm_mday, month = parts.tm_mon;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  const std::time_t seconds = timegm(&parts);
  // timegm moves 31 February on to March; such a date is not a date.
  if (parts.tm_mday != day || parts.tm_mon != month - 1) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

// Seconds are read as UTC, so 86400 is one day after the epoch at 00:00:00Z. The 32-byte buffer
// holds the 20-character result with room to spare.
std::string UtcTimeText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace sealcloud
