// A thin owner of an SQLite connection and its prepared statements. Statements only ever take
// their values through Bind, never through the SQL text. Every failure leaves a message in
// Database::error(); nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sealcloud {

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3_stmt* statement, std::string* error) : statement_(statement), error_(error) {}
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return statement_ != nullptr; }
  // Parameters are numbered from 1.
  Statement& Bind(int index, const std::string& text);
  Statement& Bind(int index, int64_t number);
  Statement& BindBlob(int index, const std::vector<uint8_t>& bytes);
  // Steps once: 1 a row is ready, 0 done, -1 failed (the reason in the database's error).
  int Step();
  // Steps to the end; false when a step fails.
  bool Run();
  std::string Text(int column) const;
  int64_t Int(int column) const;
  std::vector<uint8_t> Blob(int column) const;

 private:
  sqlite3_stmt* statement_ = nullptr;
  std::string* error_ = nullptr;
};

class Database {
 public:
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (creating when `create`) the database file, in WAL mode with full sync and a busy
  // timeout, so several processes and threads can use it at once. Null and *error on failure.
  static std::unique_ptr<Database> Open(const std::string& path, bool create, std::string* error);

  // Statements without parameters (schema, pragmas, transactions).
  bool Exec(const char* sql);
  Statement Prepare(const char* sql);
  // BEGIN IMMEDIATE: takes the write lock at once, so a transaction never fails half-way for
  // a lock another writer holds (the busy timeout waits for it instead).
  bool Begin() { return Exec("BEGIN IMMEDIATE"); }
  bool Commit() { return Exec("COMMIT"); }
  void Rollback();
  int64_t LastInsertId() const;
  int Changes() const;
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  sqlite3* db_;
  std::string path_;
  std::string error_;
};

}  // namespace sealcloud
