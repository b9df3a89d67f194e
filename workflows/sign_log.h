// The texts of the signing log that the sign and revoke commands share: signing times and the
// digest as the log carries them. Pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sealservice/sign_interface.h"

namespace workflows {

// "%04d%02d%02d%02d%02d%02d" of a time in local time (empty when it cannot be converted).
std::u16string LogGuidText(std::int64_t secondsSince1970);
// "%04d-%02d-%02d %02d:%02d:%02d" in local time.
std::u16string LogTimeText(std::int64_t secondsSince1970);
// The first 16 bytes of a content digest as 32 lower-case hexadecimal digits.
std::u16string DigestHead(const std::array<std::uint8_t, 20>& digest);

// Builds and sends the log when the module profile's "ClientType" is not "1"; shows
// "日志模块错误!" when the service does not accept it. Nothing happens with "1" (the default).
void SendLogIfWanted(sealservice::ISign& service, const sealservice::SignLogRecord& log);

// The file name of the current document (empty without one).
std::u16string CurrentDocumentName();

}  // namespace workflows
