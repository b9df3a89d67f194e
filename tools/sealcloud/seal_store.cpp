/*
 * Keeps the seal registry, a single notices record and the signing logs in an SQLite database in
 * the data folder. Open checks the folder, opens the database, brings its schema up to date in one
 * transaction, and puts that first connection into an idle pool. Every query method gets a
 * connection through a Lease. A Lease borrows from the pool or opens another connection, and hands
 * it back, rolled back, when it goes out of scope. Methods report by int or bool rather than
 * exceptions, and the int methods give a negative value on a database failure.
 */
#include "tools/sealcloud/seal_store.h"

#include <json/json.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>

#include "tools/sealcloud/sqlite_db.h"

namespace sealcloud {
namespace {

// The order here is the order SealFromRow reads: thirteen texts, six integers, the picture, then
// the expiry code and message. Adding a column means changing both places.
constexpr char kSealColumns[] =
    "cert_sn, enc_cert, sign_name, sign_company, sign_code, sign_type_name, org_code, credit_code, sign_app,"
    " validity_before, validity_after, create_time, secret_key, sign_type, sign_status, width, height,"
    " pack_type, bind_type, picture, expiry_ret, expiry_msg";

// The column order matches the indexes 0 to 6 that ListSignLogs reads.
constexpr char kLogColumns[] = "id, received, peer, cert_sn, drawing, seal_code, body";

SealEntry SealFromRow(const Statement& row) {
  SealEntry s;
  int c = 0;
  for (std::string* text : {&s.certSN, &s.encCert, &s.signName, &s.signCompany, &s.signCode, &s.signTypeName,
                            &s.orgCode, &s.creditCode, &s.signApp, &s.validityBefore, &s.validityAfter,
                            &s.createTime, &s.secretKey}) {
    *text = row.Text(c++);
  }
  for (int32_t* number : {&s.signType, &s.signStatus, &s.width, &s.height, &s.packType, &s.bindType}) {
    *number = static_cast<int32_t>(row.Int(c++));
  }
  s.picture = row.Blob(c++);
  s.expiryRet = static_cast<int32_t>(row.Int(c++));
  s.expiryMsg = row.Text(c++);
  return s;
}

// Twenty-three parameters: the 22 seal columns in SealFromRow's order, then the added time in
// seconds, which ListSeals sorts by. With replace, a row with the same cert_sn is overwritten;
// without it, a duplicate cert_sn breaks the primary key and the insert fails.
bool InsertSeal(Database& db, const SealEntry& s, bool replace) {
  Statement insert = db.Prepare(
      replace ? "INSERT OR REPLACE INTO seals (cert_sn, enc_cert, sign_name, sign_company, sign_code, sign_type_name,"
                " org_code, credit_code, sign_app, validity_before, validity_after, create_time, secret_key,"
                " sign_type, sign_status, width, height, pack_type, bind_type, picture, expiry_ret, expiry_msg,"
                " added) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
              : "INSERT INTO seals (cert_sn, enc_cert, sign_name, sign_company, sign_code, sign_type_name,"
                " org_code, credit_code, sign_app, validity_before, validity_after, create_time, secret_key,"
                " sign_type, sign_status, width, height, pack_type, bind_type, picture, expiry_ret, expiry_msg,"
                " added) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  int p = 1;
  for (const std::string* text : {&s.certSN, &s.encCert, &s.signName, &s.signCompany, &s.signCode,
                                  &s.signTypeName, &s.orgCode, &s.creditCode, &s.signApp, &s.validityBefore,
                                  &s.validityAfter, &s.createTime, &s.secretKey}) {
    insert.Bind(p++, *text);
  }
  for (int32_t number : {s.signType, s.signStatus, s.width, s.height, s.packType, s.bindType}) {
    insert.Bind(p++, static_cast<int64_t>(number));
  }
  insert.BindBlob(p++, s.picture);
  insert.Bind(p++, static_cast<int64_t>(s.expiryRet));
  insert.Bind(p++, s.expiryMsg);
  insert.Bind(p++, static_cast<int64_t>(std::time(nullptr)));
  return insert.Run();
}

// The first schema, and the seals and notices of a service.json found when it is made.
bool MakeFirstSchema(Database& db, const std::string& dataDir, std::string* notice, std::string* error) {
  // The check on the notices table allows only id 1, so there is at most one notices record.
  // AUTOINCREMENT keeps log ids from being reused after deletions. The two indexes serve the time
  // and certificate filters of ListSignLogs.
  static constexpr char kSchema[] =
      "CREATE TABLE seals ("
      " cert_sn TEXT PRIMARY KEY NOT NULL, enc_cert TEXT NOT NULL, sign_name TEXT NOT NULL,"
      " sign_company TEXT NOT NULL, sign_code TEXT NOT NULL, sign_type_name TEXT NOT NULL,"
      " org_code TEXT NOT NULL, credit_code TEXT NOT NULL, sign_app TEXT NOT NULL,"
      " validity_before TEXT NOT NULL, validity_after TEXT NOT NULL, create_time TEXT NOT NULL,"
      " secret_key TEXT NOT NULL, sign_type INTEGER NOT NULL, sign_status INTEGER NOT NULL,"
      " width INTEGER NOT NULL, height INTEGER NOT NULL, pack_type INTEGER NOT NULL,"
      " bind_type INTEGER NOT NULL, picture BLOB NOT NULL, expiry_ret INTEGER NOT NULL,"
      " expiry_msg TEXT NOT NULL, added INTEGER NOT NULL);"
      "CREATE TABLE notices (id INTEGER PRIMARY KEY CHECK (id = 1), body TEXT NOT NULL);"
      "CREATE TABLE sign_logs ("
      " id INTEGER PRIMARY KEY AUTOINCREMENT, received INTEGER NOT NULL, peer TEXT NOT NULL,"
      " cert_sn TEXT NOT NULL, drawing TEXT NOT NULL, seal_code TEXT NOT NULL, body TEXT NOT NULL);"
      "CREATE INDEX sign_logs_received ON sign_logs (received);"
      "CREATE INDEX sign_logs_cert ON sign_logs (cert_sn);";
  if (!db.Exec(kSchema)) {
    *error = db.error();
    return false;
  }
  const std::string source = dataDir + "/service.json";
  struct stat info {};
  // No service.json means an empty registry, not an error.
  if (stat(source.c_str(), &info) != 0) return true;
  std::optional<ServiceData> data = LoadServiceData(dataDir, error);
  if (!data) return false;
  for (const SealEntry& seal : data->seals) {
    // A duplicate cert_sn in the file fails here, and Migrate rolls back the whole step, so
    // nothing is left half imported.
    if (!InsertSeal(db, seal, false)) {
      *error = source + ": " + seal.certSN + ": " + db.error();
      return false;
    }
  }
  if (!db.Prepare("INSERT INTO notices (id, body) VALUES (1, ?)").Bind(1, NoticesJson(data->notices)).Run()) {
    *error = db.error();
    return false;
  }
  *notice = "imported " + std::to_string(data->seals.size()) + " seal(s) and the notices of " + source +
            " into " + db.path() + "; the registry is kept there from now on and " + source +
            " is not read again";
  return true;
}

using Migration = bool (*)(Database&, const std::string&, std::string*, std::string*);
// Step i brings a database of schema version i to version i + 1.
constexpr Migration kMigrations[] = {MakeFirstSchema};
// The schema version is the number of migration steps, here 1; appending a step to kMigrations
// raises it.
constexpr int64_t kSchemaVersion = sizeof kMigrations / sizeof kMigrations[0];

bool Migrate(Database& db, const std::string& dataDir, std::string* notice, std::string* error) {
  if (!db.Begin()) {
    *error = db.error();
    return false;
  }
  Statement read = db.Prepare("PRAGMA user_version");
  // A new database reads 0 and runs every step; a failed read gives -1 and reports the database's
  // error.
  const int64_t version = read.Step() == 1 ? read.Int(0) : -1;
  read = Statement();
  if (version < 0 || version > kSchemaVersion) {
    db.Rollback();
    *error = version < 0 ? db.error()
                         : "schema version " + std::to_string(version) + " is newer than this sealcloud knows (" +
                               std::to_string(kSchemaVersion) + ")";
    return false;
  }
  // Example: at version 0 with one step, MakeFirstSchema runs and user_version becomes 1. At
  // version 1 no step runs and only the version is written again.
  for (int64_t v = version; v < kSchemaVersion; ++v) {
    if (!kMigrations[v](db, dataDir, notice, error)) {
      db.Rollback();
      return false;
    }
  }
  // PRAGMA takes no parameters; the value is this program's own constant.
  const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  if (!db.Exec(setVersion.c_str()) || !db.Commit()) {
    *error = db.error();
    db.Rollback();
    return false;
  }
  return true;
}

}  // namespace

class SealStore::Lease {
 public:
  // Borrows at construction. When borrowing fails, db_ stays null and the bool test is false, so
  // callers return before using it.
  Lease(const SealStore& store, std::string* error) : store_(store), db_(store.Borrow(error)) {}
  ~Lease() {
    if (db_) store_.GiveBack(std::move(db_));
  }
  Database* operator->() const { return db_.get(); }
  Database& operator*() const { return *db_; }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  const SealStore& store_;
  std::unique_ptr<Database> db_;
};

std::shared_ptr<SealStore> SealStore::Open(const std::string& dataDir, std::string* error, std::string* notice) {
  struct stat info {};
  if (stat(dataDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = dataDir + ": no such data folder";
    return nullptr;
  }
  const std::string path = dataDir + "/" + kDatabaseFile;
  std::unique_ptr<Database> db = Database::Open(path, true, error);
  if (!db) return nullptr;
  std::string problem;
  // An error that already starts with the data folder, such as one naming service.json, is kept;
  // any other gets the database path in front.
  if (!Migrate(*db, dataDir, notice, &problem)) {
    *error = problem.rfind(dataDir, 0) == 0 ? problem : path + ": " + problem;
    return nullptr;
  }
  std::shared_ptr<SealStore> store(new SealStore(path));
  // The connection that ran the migration becomes the first idle one, so the first query opens no
  // new connection.
  store->GiveBack(std::move(db));
  return store;
}

SealStore::SealStore(std::string path) : path_(std::move(path)) {}

SealStore::~SealStore() = default;

// Takes the most recently returned connection. The lock covers only the pool, so opening a new
// connection when the pool is empty happens outside it. Connections leave the pool only here, so
// the pool grows to the highest number in use at once.
std::unique_ptr<Database> SealStore::Borrow(std::string* error) const {
  {
    std::lock_guard lock(poolMutex_);
    if (!idle_.empty()) {
      std::unique_ptr<Database> db = std::move(idle_.back());
      idle_.pop_back();
      return db;
    }
  }
  return Database::Open(path_, false, error);
}

void SealStore::GiveBack(std::unique_ptr<Database> db) const {
  // Ends any transaction a caller left open, so the next borrower starts clean; this runs before
  // the lock is taken.
  db->Rollback();
  std::lock_guard lock(poolMutex_);
  idle_.push_back(std::move(db));
}

// Returns Step's result: 1 with *seal filled, 0 when no seal has that number, negative on failure.
// It also returns -1 when no connection could be had.
int SealStore::FindSeal(const std::string& certSN, SealEntry* seal) const {
  std::string error;
  Lease db(*this, &error);
  if (!db) return -1;
  const std::string sql = std::string("SELECT ") + kSealColumns + " FROM seals WHERE cert_sn = ?";
  Statement find = db->Prepare(sql.c_str());
  find.Bind(1, certSN);
  const int step = find.Step();
  if (step == 1) *seal = SealFromRow(find);
  return step;
}

int SealStore::ReadNotices(NoticeData* notices) const {
  std::string error;
  Lease db(*this, &error);
  if (!db) return -1;
  Statement read = db->Prepare("SELECT body FROM notices WHERE id = 1");
  const int step = read.Step();
  if (step < 0) return -1;
  *notices = NoticeData();
  // The notices are cleared only after a successful read. No row gives empty notices and 0, while
  // unparsable JSON or bad members give -1.
  if (step == 0) return 0;
  const std::string body = read.Text(0);
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string problems;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(body.data(), body.data() + body.size(), &root, &problems)) return -1;
  return ReadNoticeMembers(root, notices, &problems) ? 0 : -1;
}

// Each log gets its own transaction. Any failure rolls back and the error text is dropped, leaving
// only false.
bool SealStore::KeepSignLog(const SignLogEntry& e) {
  std::string error;
  Lease db(*this, &error);
  if (!db || !db->Begin()) return false;
  Statement insert = db->Prepare(
      "INSERT INTO sign_logs (received, peer, cert_sn, drawing, seal_code, body) VALUES (?,?,?,?,?,?)");
  insert.Bind(1, e.received).Bind(2, e.peer).Bind(3, e.certSN).Bind(4, e.drawing).Bind(5, e.sealCode).Bind(6, e.body);
  const bool ok = insert.Run();
  insert = Statement();
  if (ok && db->Commit()) return true;
  db->Rollback();
  return false;
}

int SealStore::AddSeal(const SealEntry& seal, bool replace, std::string* error) {
  Lease db(*this, error);
  if (!db) return -1;
  if (!db->Begin()) {
    *error = db->error();
    return -1;
  }
  // Without replace, an existing cert_sn returns 1 before anything is written; the check runs in
  // the same transaction as the insert.
  if (!replace) {
    Statement exists = db->Prepare("SELECT 1 FROM seals WHERE cert_sn = ?");
    exists.Bind(1, seal.certSN);
    const int step = exists.Step();
    if (step != 0) {
      if (step < 0) *error = db->error();
      exists = Statement();
      db->Rollback();
      return step < 0 ? -1 : 1;
    }
  }
  if (!InsertSeal(*db, seal, replace) || !db->Commit()) {
    *error = db->error();
    db->Rollback();
    return -1;
  }
  return 0;
}

int SealStore::RemoveSeal(const std::string& certSN, std::string* error) {
  Lease db(*this, error);
  if (!db) return -1;
  if (!db->Begin()) {
    *error = db->error();
    return -1;
  }
  if (!db->Prepare("DELETE FROM seals WHERE cert_sn = ?").Bind(1, certSN).Run()) {
    *error = db->error();
    db->Rollback();
    return -1;
  }
  // Changes is read before Commit. Zero rows deleted means the seal was not there, which gives 0,
  // not an error.
  const int removed = db->Changes();
  if (!db->Commit()) {
    *error = db->error();
    db->Rollback();
    return -1;
  }
  return removed > 0 ? 1 : 0;
}

bool SealStore::ListSeals(std::vector<SealEntry>* seals, std::string* error) const {
  Lease db(*this, error);
  if (!db) return false;
  // added orders the seals by when they were stored, and cert_sn breaks ties within the same
  // second. Rows are appended to *seals, which is not cleared.
  const std::string sql = std::string("SELECT ") + kSealColumns + " FROM seals ORDER BY added, cert_sn";
  Statement list = db->Prepare(sql.c_str());
  int step;
  while ((step = list.Step()) == 1) seals->push_back(SealFromRow(list));
  if (step < 0) *error = db->error();
  return step == 0;
}

bool SealStore::ListSignLogs(const SignLogFilter& f, std::vector<SignLogEntry>* entries, std::string* error) const {
  Lease db(*this, error);
  if (!db) return false;
  // One fixed statement: a filter left out is a parameter that matches everything.
  const std::string sql = std::string("SELECT ") + kLogColumns +
                          " FROM sign_logs WHERE (?1 IS NULL OR received >= ?1) AND (?2 IS NULL OR received < ?2)"
                          " AND (?3 = '' OR cert_sn = ?3) AND (?4 = '' OR drawing = ?4) ORDER BY id";
  Statement list = db->Prepare(sql.c_str());
  // An unbound numbered parameter is NULL in SQLite, so leaving since or until out drops that
  // bound, and an empty certSN or drawing matches every row. Example: binding only since gives
  // received >= since with no upper limit.
  if (f.since) list.Bind(1, *f.since);
  if (f.until) list.Bind(2, *f.until);
  list.Bind(3, f.certSN).Bind(4, f.drawing);
  int step;
  // Indexes follow kLogColumns. Results arrive by id, the order in which logs were kept, and are
  // appended after any existing entries.
  while ((step = list.Step()) == 1) {
    SignLogEntry e;
    e.id = list.Int(0);
    e.received = list.Int(1);
    e.peer = list.Text(2);
    e.certSN = list.Text(3);
    e.drawing = list.Text(4);
    e.sealCode = list.Text(5);
    e.body = list.Text(6);
    entries->push_back(std::move(e));
  }
  if (step < 0) *error = db->error();
  return step == 0;
}

}  // namespace sealcloud
