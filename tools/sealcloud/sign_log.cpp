#include "tools/sealcloud/sign_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <json/json.h>

#include <memory>
#include <mutex>

namespace sealcloud {
namespace {

std::mutex appendMutex;

}  // namespace

void ReadSignLogFacts(SignLogEntry* entry) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  Json::Value log;
  std::string problems;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(entry->body.data(), entry->body.data() + entry->body.size(), &log, &problems) ||
        !log.isObject()) {
      return;
    }
  } catch (const std::exception&) {
    return;
  }
  auto text = [&log](const char* name) { return log[name].isString() ? log[name].asString() : std::string(); };
  entry->certSN = text("keySn");
  entry->drawing = text("signetDocument");
  entry->sealCode = text("esealCode");
}

bool JsonLinesLog::KeepSignLog(const SignLogEntry& entry) {
  std::lock_guard lock(appendMutex);
  const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string record = entry.body + "\n";
  const off_t before = lseek(fd, 0, SEEK_END);
  size_t written = 0;
  while (written < record.size()) {
    const ssize_t n = write(fd, record.data() + written, record.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // The reply says the log is kept, so it must be on disk before the reply goes out.
  const bool ok = written == record.size() && fsync(fd) == 0;
  // A line cut short (disk full) is taken back, so the file stays one whole log per line.
  if (!ok && before >= 0 && ftruncate(fd, before) != 0) {
    // Nothing more can be done; the reply reports the failure.
  }
  close(fd);
  return ok;
}

}  // namespace sealcloud
