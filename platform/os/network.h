// Whether the network is usable for the cloud service.
//
// Yes when an interface other than loopback is up and running, or when every given service
// address (a URL such as "http://127.0.0.1:8080/seal") names this machine, so that a service
// started locally works without any network. A process-wide override lets tests and tools
// force the answer. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

bool IsNetworkAlive(const std::vector<std::string>& serviceUrls);

// Forces IsNetworkAlive's answer; std::nullopt goes back to probing.
void SetNetworkAliveOverride(std::optional<bool> answer);

// The host part of a URL ("http://user@[::1]:80/x" -> "::1"); empty when there is none.
std::string UrlHost(const std::string& url);
// True when the host is "localhost" or an address of one of this machine's interfaces
// (loopback included). Names other than "localhost" are not looked up.
bool IsLocalHost(const std::string& host);

}  // namespace platform
