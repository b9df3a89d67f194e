// Settings of the cloud client in the module profile, section "SERVER", beside those that
// CProfileConfig reads. Each call reads the file afresh.
#pragma once

#include <cstdint>
#include <string>

#include "cloud/client_environment.h"
#include "config/profile_config.h"

namespace cloud {

// "RequestKey": the key text of the request signature; kDefaultRequestKey when absent or empty.
std::u16string GetServerRequestKey(const CProfileConfig& config);
// "PictureKey": the 16-character AES key of cloud seal pictures; empty when absent.
std::u16string GetServerPictureKey(const CProfileConfig& config);
// "CaFile": a CA bundle for https peers; empty = the system's CA store.
std::u16string GetServerCaFile(const CProfileConfig& config);
// "HttpTrace": non-zero turns on libcurl's own trace (it shows proxy credentials). Default 0.
uint32_t GetServerHttpTrace(const CProfileConfig& config);

// All client settings at once.
ClientSettings ReadClientSettings(const CProfileConfig& config);

}  // namespace cloud
