// The reply to a server-verification request (JSON {"data", "signature"}, both Base64); the
// exchange is described in docs/key-device.md.
#pragma once

#include <string>

namespace sealcloud {

// Never fails: a malformed request or a signature that does not verify gets {"valid": false}.
std::string VerifyReply(const std::string& body);

}  // namespace sealcloud
