// The service's registry and signing log: one SQLite database, DIR/sealcloud.db.
//
// Open makes the database when it is missing and brings an older one up to the current
// schema (its version is the database's user_version). When it makes the database, a
// DIR/service.json found then is imported in the same transaction; the file is not read again.
// Every change is one transaction; every read sees the database as it is now, so a seal added
// or removed by another process is served at the next request.
//
// Safe to use from many threads: each call borrows a connection of its own from a small pool.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sealcloud/service_data.h"
#include "tools/sealcloud/sign_log.h"

namespace sealcloud {

class Database;

inline constexpr char kDatabaseFile[] = "sealcloud.db";

class SealStore : public SealSource, public SignLogKeeper {
 public:
  // Null and *error (naming the file and the reason) when the database cannot be made, opened
  // or migrated, or the service.json to import is not valid. *notice gets a line worth
  // reporting (the import), else stays empty.
  static std::shared_ptr<SealStore> Open(const std::string& dataDir, std::string* error, std::string* notice);
  ~SealStore() override;

  int FindSeal(const std::string& certSN, SealEntry* seal) const override;
  int ReadNotices(NoticeData* notices) const override;
  bool KeepSignLog(const SignLogEntry& entry) override;

  // 0 added, 1 the serial is registered already (and replace is false), negative on failure.
  int AddSeal(const SealEntry& seal, bool replace, std::string* error);
  // 1 removed, 0 no such serial, negative on failure.
  int RemoveSeal(const std::string& certSN, std::string* error);
  bool ListSeals(std::vector<SealEntry>* seals, std::string* error) const;
  bool ListSignLogs(const SignLogFilter& filter, std::vector<SignLogEntry>* entries, std::string* error) const;

  const std::string& path() const { return path_; }

 private:
  explicit SealStore(std::string path);
  class Lease;
  std::unique_ptr<Database> Borrow(std::string* error) const;
  void GiveBack(std::unique_ptr<Database> db) const;

  std::string path_;
  mutable std::mutex poolMutex_;
  mutable std::vector<std::unique_ptr<Database>> idle_;
};

}  // namespace sealcloud
