// How the administration commands show the registry and the signing log: plain text for
// people, JSON and CSV (RFC 4180 quoting) for other programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/sealcloud/service_data.h"
#include "tools/sealcloud/sign_log.h"

namespace sealcloud {

std::string SealsText(const std::vector<SealEntry>& seals);
// A JSON list of the seals with service.json's member names (the picture as its size).
std::string SealsJson(const std::vector<SealEntry>& seals);

std::string SignLogsText(const std::vector<SignLogEntry>& entries);
// A JSON list: id, received (UTC text), peer, cert, drawing, sealCode, log (the object).
std::string SignLogsJson(const std::vector<SignLogEntry>& entries);
// A header line and one record per log: id, received, peer, cert, drawing, seal_code, log
// (the compact JSON text). Lines end in CRLF.
std::string SignLogsCsv(const std::vector<SignLogEntry>& entries);

// One CSV field: quoted (with inner quotes doubled) when it holds a comma, a quote or a line
// break.
std::string CsvField(const std::string& text);

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS", optionally ending in "Z", as UTC seconds since 1970.
std::optional<int64_t> ParseUtcTime(const std::string& text);
// The inverse, "YYYY-MM-DDTHH:MM:SSZ".
std::string UtcTimeText(int64_t seconds);

}  // namespace sealcloud
