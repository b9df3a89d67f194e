// The request log of a running service: one line per request it answered or refused,
//   TIME PEER KIND HTTP-STATUS RESULT
// TIME in UTC (2026-01-31T08:00:00Z), PEER the client's address and port, KIND the request
// (seal-query, expiry-warning, upgrade, pop-web, push, merge-query, sign-log, verify, or
// "other" for an address the service does not answer), RESULT the result code of the reply
// ("-" when it carries none). Nothing of a request's content goes into it: no keys, PINs,
// signatures or logs.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sealcloud {

class RequestLog {
 public:
  // Appends to the file at path (made when missing), or writes to standard error when path is
  // empty. Null and *error (naming the file and the reason) when it cannot be opened for
  // writing.
  static std::unique_ptr<RequestLog> Open(const std::string& path, std::string* error);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  void Write(const std::string& peer, const std::string& kind, int httpStatus, std::optional<int> result);
  // Any other line (start, stop, a store failure), with the time in front.
  void Note(const std::string& text);

 private:
  explicit RequestLog(int fd, bool owned) : fd_(fd), owned_(owned) {}
  void WriteLine(const std::string& line);

  int fd_;
  bool owned_;
  std::mutex mutex_;
};

// The kind of a request, by its method and address path, as the request log names it.
std::string RequestKind(const std::string& method, const std::string& path);

}  // namespace sealcloud
