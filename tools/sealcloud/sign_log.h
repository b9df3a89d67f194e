// The signing logs the service receives, as it keeps them: the log itself (a JSON object, in
// compact form) and the facts it is looked up by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sealcloud {

struct SignLogEntry {
  int64_t id = 0;        // order of arrival, from 1
  int64_t received = 0;  // seconds since 1970 (UTC), the service's clock
  std::string peer;      // the client's address
  std::string certSN;    // the log's "keySn"
  std::string drawing;   // the log's "signetDocument"
  std::string sealCode;  // the log's "esealCode"
  std::string body;      // the log, compact JSON
};

// Fills certSN, drawing and sealCode from the log's members (text members; others are left
// empty).
void ReadSignLogFacts(SignLogEntry* entry);

struct SignLogFilter {
  std::optional<int64_t> since;  // received at or after
  std::optional<int64_t> until;  // received before
  std::string certSN;            // exact, when not empty
  std::string drawing;           // exact, when not empty
};

// Where a running service keeps the signing logs it receives.
class SignLogKeeper {
 public:
  virtual ~SignLogKeeper() = default;
  // True once the log is kept on disk; the reply tells the client so.
  virtual bool KeepSignLog(const SignLogEntry& entry) = 0;
};

// A keeper appending each log to a file as one line of compact JSON, flushed to disk before it
// returns; a line cut short is taken back. For services run inside a test.
class JsonLinesLog : public SignLogKeeper {
 public:
  explicit JsonLinesLog(std::string path) : path_(std::move(path)) {}
  bool KeepSignLog(const SignLogEntry& entry) override;

 private:
  std::string path_;
};

}  // namespace sealcloud
