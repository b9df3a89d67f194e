/*
 * Wraps one SQLite connection (Database) and the statements it prepares (Statement). Open sets the
 * connection up, and Prepare hands out a Statement that points at the database's error text, so a
 * failed step leaves its reason where Database::error() reads it. A Statement is bound, stepped
 * and read, then finalized by its destructor. It must not outlive the Database whose error text it
 * points to.
 */
#include "tools/sealcloud/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace sealcloud {
namespace {

// How long a locked database is retried before a call gives up with a busy error, in milliseconds:
// 10 seconds.
constexpr int kBusyTimeoutMs = 10000;

}  // namespace

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), error_(other.error_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The held statement is finalized before the other one is taken. The self-check keeps this
    // from finalizing the very statement it is about to keep.
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
    error_ = other.error_;
  }
  return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
  if (statement_ != nullptr) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before
    // Step.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  return *this;
}

Statement& Statement::Bind(int index, int64_t number) {
  if (statement_ != nullptr) sqlite3_bind_int64(statement_, index, number);
  return *this;
}

Statement& Statement::BindBlob(int index, const std::vector<uint8_t>& bytes) {
  if (statement_ != nullptr) {
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  return *this;
}

int Statement::Step() {
  if (statement_ == nullptr) return -1;
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return 1;
  if (rc == SQLITE_DONE) return 0;
  // Any other code is a failure, and its text goes into the owning Database's error through
  // error_.
  if (error_ != nullptr) *error_ = sqlite3_errmsg(sqlite3_db_handle(statement_));
  return -1;
}

bool Statement::Run() {
  int rc;
  while ((rc = Step()) == 1) {
  }
  return rc == 0;
}

std::string Statement::Text(int column) const {
  // The text is fetched before its length, because SQLite reports the byte count of the value as
  // last converted. In this order the count is that of the UTF-8 text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                         : std::string();
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::vector<uint8_t> Statement::Blob(int column) const {
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
}

Database::~Database() { sqlite3_close_v2(db_); }

std::unique_ptr<Database> Database::Open(const std::string& path, bool create, std::string* error) {
  sqlite3* db = nullptr;
  // NOMUTEX drops SQLite's own locking of the connection, so one Database must not be used by two
  // threads at the same time.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    *error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  std::unique_ptr<Database> database(new Database(db, path));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  // WAL lets readers go on while one writer commits; FULL sync puts every commit on disk
  // before it returns (a signing log is acknowledged only once it is kept).
  if (!database->Exec("PRAGMA journal_mode=WAL") || !database->Exec("PRAGMA synchronous=FULL") ||
      !database->Exec("PRAGMA foreign_keys=ON")) {
    *error = path + ": " + database->error();
    return nullptr;
  }
  return database;
}

bool Database::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error_ = message != nullptr ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

Statement Database::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
    // A failed prepare still yields a Statement. It is not ok(), its binds do nothing, and Step
    // returns -1 with the reason already in error().
    return Statement(nullptr, &error_);
  }
  return Statement(statement, &error_);
}

void Database::Rollback() {
  // Autocommit off means a transaction is open. Otherwise, as after Commit or a failed Begin,
  // nothing is sent. The rollback's own result is ignored.
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Database::Changes() const { return sqlite3_changes(db_); }

}  // namespace sealcloud
