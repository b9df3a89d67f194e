/*
 * Writes one line per event, either to an appended file or to standard error, and names requests
 * for those lines. Write and Note put the current UTC time in front of the line. WriteLine adds
 * the newline and writes under the mutex, so lines from the server's threads never interleave.
 */
#include "tools/sealcloud/request_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "tools/sealcloud/log_formats.h"

namespace sealcloud {
namespace {

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

std::unique_ptr<RequestLog> RequestLog::Open(const std::string& path, std::string* error) {
  // Standard error is not owned, so the destructor leaves it open.
  if (path.empty()) return std::unique_ptr<RequestLog>(new RequestLog(STDERR_FILENO, false));
  // O_APPEND puts every write at the end of the file, even when other processes append too; a new
  // file gets mode 0640.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (fd < 0) {
    *error = path + ": cannot open the request log for writing: " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<RequestLog>(new RequestLog(fd, true));
}

RequestLog::~RequestLog() {
  if (owned_) close(fd_);
}

void RequestLog::Write(const std::string& peer, const std::string& kind, int httpStatus, std::optional<int> result) {
  WriteLine(UtcTimeText(std::time(nullptr)) + " " + (peer.empty() ? "-" : peer) + " " + kind + " " +
            std::to_string(httpStatus) + " " +
            (result ? std::to_string(*result) : "-"));
}

void RequestLog::Note(const std::string& text) { WriteLine(UtcTimeText(std::time(nullptr)) + " " + text); }

void RequestLog::WriteLine(const std::string& line) {
  const std::string record = line + "\n";
  std::lock_guard lock(mutex_);
  size_t written = 0;
  // write may take less than the whole record, so the loop continues from where it stopped and
  // retries after a signal interruption.
  while (written < record.size()) {
    const ssize_t n = write(fd_, record.data() + written, record.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses log lines, never a reply
    written += static_cast<size_t>(n);
  }
}

std::string RequestKind(const std::string& method, const std::string& path) {
  struct Route {
    const char* method;
    const char* tail;
    const char* kind;
  };
  static constexpr Route kRoutes[] = {
      {"POST", "/eseal/get", "seal-query"},
      {"POST", "/eseal/getExpirewarning", "expiry-warning"},
      {"POST", "/upgradeSoft/getDownloadInformation", "upgrade"},
      {"GET", "/GetPopWeb", "pop-web"},
      {"GET", "/packetfile/pushMessage", "push"},
      {"GET", "/eseal/getEsealInfoByCodeAndNameNewTag/1/10", "merge-query"},
      {"POST", "/comm/signetLog/add", "sign-log"},
      {"POST", "/signature/verify", "verify"},
  };
  // A route matches by method and path ending, and the first match wins. A prefix before the path
  // is allowed, so POST /x/eseal/get is still a seal query.
  for (const Route& r : kRoutes) {
    if (method == r.method && EndsWith(path, r.tail)) return r.kind;
  }
  return "other";
}

}  // namespace sealcloud
