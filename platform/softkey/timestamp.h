// RFC 3161 time stamps: asking a time-stamp server for a token over some bytes, and checking a
// token that a signature carries.
//
// The request goes out as an HTTP POST ("application/timestamp-query") with libcurl; a server
// account, when set, is sent as HTTP basic authentication. The password is never logged.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "platform/softkey/ossl.h"

namespace softkey {

struct TimestampServer {
  std::string url;  // empty: no server
  std::string user;
  std::string password;
  long timeoutSeconds = 20;
};

// A token (DER of the TimeStampToken ContentInfo) whose imprint is the SHA-256 of `data`, or
// nullopt when the server cannot be reached, refuses, or answers something that does not match
// the request (imprint, nonce).
std::optional<Bytes> RequestTimestampToken(const TimestampServer& server, const Bytes& data);

// Who signed a token: the authority's certificate and every certificate the token carries
// (possible intermediates), for checking the authority against the trust anchors.
struct TimestampSigner {
  X509Ptr certificate;
  std::vector<X509Ptr> carried;
};

// True when the token is well formed, its signature verifies with the certificate it carries,
// and its imprint is the digest of `data`; genTime receives the time it states, and *signer
// (when given) the authority's certificates. Whether the authority is trusted is not checked.
bool CheckTimestampToken(const Bytes& token, const Bytes& data, std::time_t& genTime,
                         TimestampSigner* signer = nullptr);

}  // namespace softkey
