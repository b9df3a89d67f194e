// Verification of a signature by the seal platform's verification server (key operator slot
// 27). The exchange is JSON over HTTP POST, described in docs/key-device.md.
#pragma once

#include <cstdint>

#include "platform/softkey/records.h"

namespace softkey {

// 0 when the server gave a well-formed answer (result filled; result->flag tells the verdict),
// kServerFailed when it could not be reached or answered something else, kBadArgument for
// missing arguments. The result block is zeroed first in every case.
int VerifyWithServer(const char* url, const char* data, uint32_t length, const unsigned char* signature,
                     uint32_t signatureLength, ServerVerifyResult* result);

}  // namespace softkey
