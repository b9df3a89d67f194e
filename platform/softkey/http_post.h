// One blocking HTTP POST with libcurl, for the time-stamp server and the verification server.
#pragma once

#include <optional>
#include <string>

#include "platform/softkey/ossl.h"

namespace softkey {

struct HttpRequest {
  std::string url;
  std::string contentType;
  Bytes body;
  std::string user;      // HTTP basic authentication when not empty
  std::string password;
  long timeoutSeconds = 20;
  size_t maxReplySize = 1 << 20;
};

// The reply body of a 200 answer; nullopt on any transport failure, another status, or a reply
// larger than maxReplySize. Only http and https URLs are followed.
std::optional<Bytes> HttpPost(const HttpRequest& request);

}  // namespace softkey
