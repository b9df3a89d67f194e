// Blocking HTTP transport of the cloud client: one POST and one GET call on libcurl's easy
// interface, each reading the whole reply into a caller-owned buffer of fixed size.
//
// Ownership: the caller owns the reply buffer and the proxy record; the transport keeps
// nothing between calls (every call makes and frees its own easy handle). The calls block
// the calling thread for at most the transfer time-out. libcurl's global state is held by
// CurlLibraryUse objects (one per living client); the calls need at least one to be alive.
#pragma once

#include <cstdint>
#include <string>

namespace cloud {

// The proxy record of a client; zero-filled (no proxy) until SetProxy/EnableProxy change it.
// The texts are NUL-terminated in the configured ANSI code page.
struct ProxySetting {
  uint8_t enabled = 0;
  char host[256] = {};
  int32_t port = 0;
  char user[256] = {};
  char password[256] = {};
};

// Seconds a whole transfer may take unless the options say otherwise.
inline constexpr long kHttpTimeoutSeconds = 10;

// Transfer settings that are not part of the proxy record. They come from the module
// profile (see cloud/server_keys.h); the defaults are the safe ones.
struct TransportOptions {
  std::string caFile;    // CA bundle for https peers; empty = the system's CA store
  bool verbose = false;  // libcurl's own trace on stderr; it shows proxy credentials
  // Seconds the whole transfer may take, connection and a slow reply included; values below
  // 1 mean the default.
  long timeoutSeconds = kHttpTimeoutSeconds;
};

// Transport status values.
enum HttpStatus : int32_t {
  kHttpOk = 0,
  kHttpBadArgument = 1,   // url or buffer missing, or capacity 0
  kHttpNoHandle = 2,      // no libcurl handle could be made
  kHttpFailed = 3,        // the transfer failed (time-out and redirect replies included)
  kHttpTooLarge = 4,      // the reply is larger than the buffer
};

// Which proxy options a transfer sets for a proxy record. The address and the port are
// used only together; the credentials only when both are set, independently of them.
struct ProxyChoice {
  bool useProxy = false;
  std::string host;
  long port = 0;
  bool useCredentials = false;
  std::string user;
  std::string password;
};
ProxyChoice ChooseProxy(const ProxySetting& proxy);

// POST body (bodyLength bytes, may be 0) to url with the client's fixed header lines.
// Redirects are not followed: a 3xx reply is not the service's answer and fails with
// status 3 whatever its body. On
// entry *length is the buffer's capacity; on status 0 it is the reply size, the reply
// fills the start of the buffer and the rest is zero. Any other status leaves the buffer
// zero-filled and *length unchanged. A reply of exactly the capacity has no terminator.
int32_t HttpPost(const char* url, const ProxySetting& proxy, const void* body, uint32_t bodyLength,
                 char* buffer, uint32_t* length, const TransportOptions& options = {});

// GET url; no header lines of the client's own are sent. Statuses as for HttpPost.
int32_t HttpGet(const char* url, const ProxySetting& proxy, char* buffer, uint32_t* length,
                const TransportOptions& options = {});

// The process-wide libcurl error buffer (256 bytes), written by every transfer and by the
// transport itself when no handle can be made. Nothing in the client reads it back; it is
// exposed for diagnostics.
const char* HttpErrorText();

// Holds libcurl's global state: the first living object initialises the library, the last
// one to go cleans it up. Not thread-safe, like the rest of the client.
class CurlLibraryUse {
 public:
  CurlLibraryUse();
  ~CurlLibraryUse();
  CurlLibraryUse(const CurlLibraryUse&) = delete;
  CurlLibraryUse& operator=(const CurlLibraryUse&) = delete;
};

}  // namespace cloud
