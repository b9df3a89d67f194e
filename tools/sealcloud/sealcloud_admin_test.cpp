// The sealcloud program as an administrator runs it: its registry and signing log in the data
// folder's database, the administration commands, the request log, strict data, and many
// clients at once. Everything goes through the built program.
#include <gtest/gtest.h>

#include <httplib.h>
#include <json/json.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tools/sealcloud/log_formats.h"
#include "tools/sealcloud/service_data.h"

namespace sealcloud {
namespace {

namespace fs = std::filesystem;

// Gives the path of a built program under the bin folder named by SEALCAD_BUILD_DIR, or an empty
// string when that variable is unset, so every later run of the command fails instead of running
// something else.
std::string BuildProgram(const char* name) {
  const char* buildDir = std::getenv("SEALCAD_BUILD_DIR");
  return buildDir == nullptr ? std::string() : std::string(buildDir) + "/bin/" + name;
}

// Wraps text in single quotes for the shell and turns each quote inside into '\'' so it survives,
// e.g. it's becomes 'it'\''s'; paths and Chinese subjects pass through unchanged.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The outcome of one shell run: status stays -1 when the pipe cannot be opened or the command did
// not exit normally.
struct Ran {
  int status = -1;
  std::string out;  // standard output and standard error
};

// Runs a shell command line, giving up after 20 seconds.
Ran Shell(const std::string& line) {
  Ran run;
  // Redirecting standard error into the pipe lets each test search one text for the program's
  // messages, and the timeout keeps a hung program from stalling the suite.
  FILE* pipe = popen(("timeout 20 " + line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads until end of file, so the whole output is collected before pclose waits for the command.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  // Only a normal exit yields a status; a death by signal is reported as -1, which no test
  // expects.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Reads a whole file as bytes; a missing file yields an empty string, because the stream simply
// fails.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Parses JSON text; on text that is not JSON the value may stay null, and the expectations that
// follow fail on it.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  in >> value;
  return value;
}

// The picture key written into config.ini; the request log test checks that this exact text never
// appears in the log.
constexpr char kPictureKey[] = "0123456789abcdef";

// A scratch folder per test with a data folder holding a minimal config.ini, removed again on
// destruction.
class Folder {
 public:
  Folder() {
    // The process id and the test's name keep folders apart between runs of the suite and between
    // tests, and remove_all clears whatever an earlier run left behind.
    path_ = fs::temp_directory_path() / ("sealcloud-admin-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_ / "data");
    // Without a valid config.ini the program refuses to start, so every folder starts with one
    // that names only the picture key.
    WriteText(path_ / "data/config.ini", std::string("[SERVER]\nPictureKey=") + kPictureKey + "\n");
  }
  ~Folder() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  std::string data() const { return (path_ / "data").string(); }

 private:
  fs::path path_;
};

// The program serving a data folder on a free loopback port, stopped with SIGTERM at the end.
class Service {
 public:
  // Starts the program with the given arguments, its standard output on a pipe, and reads the
  // first line to learn the port; when that line does not begin with the listening text, port_
  // stays 0 and the tests' ASSERT_GT stops them.
  explicit Service(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    // In the child, standard output goes to the pipe's write end; standard error is left as it is,
    // so only the listening line is read here.
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::vector<std::string> words = {BuildProgram("sealcloud")};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails, as when the build folder is unset, so the child never runs
      // the test's own code.
      _exit(127);
    }
    // The parent closes its copy of the write end so that fgets sees end of file if the child
    // exits without printing a line.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    if (stream != nullptr && fgets(line, sizeof line, stream) != nullptr) {
      const std::string text(line);
      const std::string lead = "listening on http://127.0.0.1:";
      if (text.rfind(lead, 0) == 0) port_ = std::atoi(text.c_str() + lead.size());
    }
    if (stream != nullptr) fclose(stream);
  }
  ~Service() { Stop(); }
  int port() const { return port_; }
  // Stops the program with SIGTERM and returns its exit status, which the tests expect to be 0 for
  // an orderly shutdown; -1 when no child was started or it was ended by a signal.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Clearing the pid makes the destructor's own Stop a no-op after an explicit Stop.
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

// The merge query's answer code for a certificate serial (0 found, 3003 not registered).
int MergeCode(httplib::Client& client, const std::string& serial) {
  // An empty esealCode with a serial in signSn looks the seal up by certificate serial alone.
  const auto reply = client.Get(("/eseal/getEsealInfoByCodeAndNameNewTag/1/10?esealCode=&signSn=" + serial).c_str());
  // -1 for no reply or a non-200 status, so it never equals the 0 or 3003 the tests expect.
  if (!reply || reply->status != 200) return -1;
  return ParseJson(reply->body)["code"].asInt();
}

// Posts one signing log and returns the code in the JSON reply, or -1 when there is no reply or
// the status is not 200; a missing reply is also recorded as a test failure naming the transport
// error.
int UploadLog(httplib::Client& client, const std::string& json) {
  // The body is JSON text, sent with the same XML content type the test's other posts use.
  const auto reply = client.Post("/comm/signetLog/add", json, "application/xml");
  if (!reply) ADD_FAILURE() << "upload: " << httplib::to_string(reply.error());
  if (!reply || reply->status != 200) return -1;
  return ParseJson(reply->body)["code"].asInt();
}

// Builds one signing log upload: guid identifies the log, keySn is the certificate serial and
// signetDocument the drawing the log filters match on; the seal code is fixed for all logs.
std::string SignLog(const std::string& guid, const std::string& keySn, const std::string& drawing) {
  Json::Value log(Json::objectValue);
  log["guid"] = guid;
  log["keySn"] = keySn;
  log["signetDocument"] = drawing;
  log["esealCode"] = "1101000000001";
  Json::StreamWriterBuilder builder;
  // An empty indentation writes the object on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, log);
}

// Each case prepares a data folder that is wrong in one way and expects exit status 1, a message
// naming the file and the reason, and no listening line.
TEST(SealcloudStart, BadDataConfigLogOrDatabaseStopsTheStartWithTheReason) {
  const std::string program = BuildProgram("sealcloud");
  struct Case {
    const char* name;
    const char* serviceJson;  // null: none
    const char* config;       // null: none
    const char* extra;        // more arguments; "%" stands for the test folder
    const char* reason;       // in the message, with the file it names
  };
  const Case cases[] = {
      {"misspelled seal member", R"({"seals":[{"certSN":"A","widht":40}]})", "[SERVER]\n", "",
       "service.json: unknown member \"seals[0].widht\""},
      {"mistyped seal member", R"({"seals":[{"certSN":"A","width":"40"}]})", "[SERVER]\n", "",
       "service.json: member \"seals[0].width\" must be a whole number"},
      {"mistyped text member", R"({"seals":[{"certSN":"A","signName":5}]})", "[SERVER]\n", "",
       "service.json: member \"seals[0].signName\" must be a text"},
      {"unknown expiry member", R"({"seals":[{"certSN":"A","expiry":{"ret":2,"mesage":"x"}}]})", "[SERVER]\n", "",
       "service.json: unknown member \"seals[0].expiry.mesage\""},
      {"unknown top-level member", R"({"seal":[]})", "[SERVER]\n", "", "service.json: unknown member \"seal\""},
      {"mistyped notice member", R"({"popWeb":{"enable":true}})", "[SERVER]\n", "",
       "service.json: member \"popWeb.enable\" must be a whole number"},
      {"serial registered twice", R"({"seals":[{"certSN":"A"},{"certSN":"A"}]})", "[SERVER]\n", "",
       "service.json: seals[1]: certificate serial \"A\" is registered twice"},
      {"missing config", "{}", nullptr, "", "config.ini: cannot read the config file"},
      {"misspelled config key", "{}", "[SERVER]\nPictureKy=0123456789abcdef\n", "",
       "config.ini: line 2: unknown key \"PictureKy\" in [SERVER]"},
      {"unknown config section", "{}", "[SERVER]\n[CLIENT]\nRequestKey=1\n", "",
       "config.ini: line 2: unknown section [CLIENT]"},
      {"config line of neither kind", "{}", "[SERVER]\nPictureKey\n", "", "config.ini: line 2: neither"},
      {"unwritable request log", "{}", "[SERVER]\n", "--log %/no-such-folder/requests.log",
       "no-such-folder/requests.log: cannot open the request log for writing"},
  };
  for (const Case& c : cases) {
    Folder folder;
    // Folder writes a config.ini, which is removed first so that a null config means there is none
    // at all.
    fs::remove(folder / "data/config.ini");
    if (c.serviceJson != nullptr) WriteText(folder / "data/service.json", c.serviceJson);
    if (c.config != nullptr) WriteText(folder / "data/config.ini", c.config);
    std::string extra = c.extra;
    // Only the first % is replaced, by the folder path with a trailing slash, so
    // "%/no-such-folder" names a subfolder that does not exist.
    if (const size_t at = extra.find('%'); at != std::string::npos) extra.replace(at, 1, (folder / "").string());
    // Standard input comes from /dev/null so a program that waits for input ends at once instead
    // of running into the 20 second timeout.
    const Ran run = Shell(Quoted(program) + " --data " + Quoted(folder.data()) + " " + extra + " </dev/null");
    EXPECT_EQ(run.status, 1) << c.name << ": " << run.out;
    EXPECT_NE(run.out.find(c.reason), std::string::npos) << c.name << ": " << run.out;
    EXPECT_EQ(run.out.find("listening on"), std::string::npos) << c.name;
  }

  // A database the program cannot use: a folder in its place, or one from a newer release.
  {
    Folder folder;
    // A directory where the database file belongs must make opening fail with a message that names
    // sealcloud.db.
    fs::create_directories(folder / "data/sealcloud.db");
    const Ran run = Shell(Quoted(program) + " --data " + Quoted(folder.data()));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("sealcloud.db"), std::string::npos) << run.out;
  }
  {
    Folder folder;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "data/sealcloud.db").c_str(), &db), SQLITE_OK);
    // A user_version above the schema the program knows must be refused, not migrated downward.
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const Ran run = Shell(Quoted(program) + " --data " + Quoted(folder.data()));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("schema version 99 is newer"), std::string::npos) << run.out;
  }
}

// The first command to open a data folder creates the database and imports service.json in the
// same step; afterwards the database alone is the registry.
TEST(SealcloudStart, ServiceJsonIsImportedOnceAndThenLeftAlone) {
  Folder folder;
  WriteText(folder / "data/service.json", R"({"seals":[{"certSN":"AB","signName":"公章","signCode":"C1"}],
                                             "upgrade":{"version":"9.9"}})");
  const std::string program = BuildProgram("sealcloud");
  // Any command that opens the store does the import, here seal list, which reports it once in its
  // output.
  const Ran first = Shell(Quoted(program) + " seal list --data " + Quoted(folder.data()) + " --format json");
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("imported 1 seal(s)"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("\"signName\" : \"公章\""), std::string::npos) << first.out;

  // A later service.json, even a broken one, is not read again: the registry is the database.
  WriteText(folder / "data/service.json", R"({"seals":[{"certSN":"ZZ","bogus":1}]})");
  // The second service.json has an unknown member, which would stop an import, so a zero status
  // shows the file is not read again.
  const Ran again = Shell(Quoted(program) + " seal list --data " + Quoted(folder.data()));
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out.find("imported"), std::string::npos) << again.out;
  // The text listing's line format: serial, name, then the code after "code".
  EXPECT_NE(again.out.find("AB  公章  code C1"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("ZZ"), std::string::npos) << again.out;

  // The notices came along: the upgrade notice names the imported version.
  Service service({"--data", folder.data()});
  // The notices imported from service.json are served too: an upgrade query from version 1.0
  // answers with the imported 9.9.
  ASSERT_GT(service.port(), 0);
  httplib::Client client("127.0.0.1", service.port());
  const auto reply = client.Post("/upgradeSoft/getDownloadInformation?version=1.0", "", "application/xml");
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->body.find("<Version>9.9</Version>"), std::string::npos) << reply->body;
}

// A key device made by ukeytool: an RSA slot with a seal picture record, and one without a seal.
class SealcloudAdmin : public ::testing::Test {
 protected:
  // Makes a key device folder with two slots protected by the PIN in the pin file: first an RSA
  // slot that carries a seal name, type, code and picture, then a plain EC slot.
  void SetUp() override {
    WriteText(folder_ / "pin", "135790\n");
    // The picture's byte count is kept so the registered seal's pictureBytes can be compared with
    // it.
    const std::vector<uint8_t> picture = DefaultSealPicture(150);
    WriteText(folder_ / "seal.rle", std::string(picture.begin(), picture.end()));
    pictureSize_ = picture.size();
    const std::string ukeytool = Quoted(BuildProgram("ukeytool"));
    const std::string key = Quoted((folder_ / "key").string());
    const std::string common = " --pin-file " + Quoted((folder_ / "pin").string()) + " --kdf-iterations 10000";
    const Ran withSeal = Shell(ukeytool + " create " + key + " --algo rsa --subject '/CN=张工/O=测试院'" + common +
                               " --seal-name 测试院专用章 --seal-type 法人章 --seal-code 1101000000001"
                               " --seal-picture-rle " + Quoted((folder_ / "seal.rle").string()));
    ASSERT_EQ(withSeal.status, 0) << withSeal.out;
    // A second create on the same key folder adds another slot, the one the tests treat as slot 1.
    const Ran plain = Shell(ukeytool + " create " + key + " --algo ec --subject '/CN=李工/O=测试院'" + common);
    ASSERT_EQ(plain.status, 0) << plain.out;
  }

  // Runs the sealcloud command line with the given arguments, already quoted where needed.
  Ran Sealcloud(const std::string& arguments) {
    return Shell(Quoted(BuildProgram("sealcloud")) + " " + arguments);
  }
  std::string DataOption() const { return " --data " + Quoted(folder_.data()); }
  std::string KeyOption() const { return " --from-ukey " + Quoted((folder_ / "key").string()); }

  Folder folder_;
  size_t pictureSize_ = 0;
};

// Administration commands change the database while the service runs, and each change is seen by
// the next request with no restart.
TEST_F(SealcloudAdmin, RegisteredAndRemovedSealsAreServedWithoutARestart) {
  Service service({"--data", folder_.data()});
  ASSERT_GT(service.port(), 0);
  httplib::Client client("127.0.0.1", service.port());

  // Without --slot, seal add registers every slot of the device, hence the two seals listed next.
  const Ran added = Sealcloud("seal add" + DataOption() + KeyOption());
  ASSERT_EQ(added.status, 0) << added.out;
  const Ran listed = Sealcloud("seal list --format json" + DataOption());
  ASSERT_EQ(listed.status, 0) << listed.out;
  const Json::Value seals = ParseJson(listed.out);
  ASSERT_EQ(seals.size(), 2u) << listed.out;
  // Slot 0: the texts and the picture of the slot's seal, the company from the certificate.
  const Json::Value& first = seals[0]["signName"].asString() == "测试院专用章" ? seals[0] : seals[1];
  // The listing order is not relied on: the seal named after slot 0's seal is picked by name and
  // the other one by address.
  const Json::Value& second = &first == &seals[0] ? seals[1] : seals[0];
  EXPECT_EQ(first["signCode"].asString(), "1101000000001");
  EXPECT_EQ(first["signTypeName"].asString(), "法人章");
  EXPECT_EQ(first["signCompany"].asString(), "测试院");
  EXPECT_EQ(first["pictureBytes"].asUInt64(), pictureSize_);
  // Only the length of the validity text is checked, 19 characters.
  EXPECT_EQ(first["validityBefore"].asString().size(), 19u) << first;
  EXPECT_EQ(first["signApp"].asString(), "1,4") << "usable in CAD";
  // Slot 1 holds no seal: it is named after the holder and gets the plain ring.
  EXPECT_EQ(second["signName"].asString(), "李工");
  // A slot without a seal record gets the picture made at size 200 instead of the one stored on
  // the device.
  EXPECT_EQ(second["pictureBytes"].asUInt64(), DefaultSealPicture(200).size());
  const std::string serial = first["certSN"].asString();
  const std::string other = second["certSN"].asString();
  EXPECT_NE(added.out.find(serial + " 测试院专用章"), std::string::npos) << added.out;

  EXPECT_EQ(MergeCode(client, serial), 0) << "the running service sees the new seal";
  EXPECT_EQ(MergeCode(client, other), 0);

  // Registering again is refused unless replacing; a replacement's texts are served.
  const Ran twice = Sealcloud("seal add --slot 0" + DataOption() + KeyOption());
  // A serial that is registered already fails with status 1 unless --replace is given; with it,
  // --name and --code override the slot's texts.
  EXPECT_EQ(twice.status, 1) << twice.out;
  EXPECT_NE(twice.out.find("registered already"), std::string::npos) << twice.out;
  const Ran replaced = Sealcloud("seal add --slot 0 --replace --name 新章 --code C9" + DataOption() + KeyOption());
  ASSERT_EQ(replaced.status, 0) << replaced.out;
  // The lookup by the new code C9 and the serial answers with the new name.
  const auto merged = client.Get(("/eseal/getEsealInfoByCodeAndNameNewTag/1/10?esealCode=C9&signSn=" + serial).c_str());
  ASSERT_TRUE(merged);
  EXPECT_EQ(ParseJson(merged->body)["data"]["SignName"].asString(), "新章") << merged->body;

  // Removing one seal leaves the other served, and a second removal of the same serial fails with
  // status 1 and names it.
  const Ran removed = Sealcloud("seal remove" + DataOption() + " " + serial);
  ASSERT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(MergeCode(client, serial), 3003) << "a removed seal is no longer served";
  EXPECT_EQ(MergeCode(client, other), 0);
  const Ran removedAgain = Sealcloud("seal remove" + DataOption() + " " + serial);
  EXPECT_EQ(removedAgain.status, 1) << removedAgain.out;
  EXPECT_NE(removedAgain.out.find("no seal is registered for " + serial), std::string::npos) << removedAgain.out;
  // The service, after all the changes under it, still shuts down with status 0.
  EXPECT_EQ(service.Stop(), 0);
}

// Mistakes in the arguments exit with 64 before any work is done; failures found while working,
// like a missing slot or a picture in the wrong format, exit with 1.
TEST_F(SealcloudAdmin, CommandLineMistakesAreUsageErrors) {
  struct Case {
    const char* name;
    std::string arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"add without key device", "seal add" + DataOption(), 64, "--from-ukey is required"},
      {"add without data folder", "seal add" + KeyOption(), 64, "--data is required"},
      {"slot not a number", "seal add --slot x" + DataOption() + KeyOption(), 64, "--slot takes a slot number"},
      {"slot not on the device", "seal add --slot 7" + DataOption() + KeyOption(), 1, "has no slot 7"},
      {"no key device there", "seal add" + DataOption() + " --from-ukey " + Quoted((folder_ / "none").string()), 1,
       "no key device folder there"},
      {"picture not run-length", "seal add --picture " + Quoted((folder_ / "pin").string()) + DataOption() +
                                     KeyOption(), 1, "not a run-length seal picture"},
      {"remove without serial", "seal remove" + DataOption(), 64, "exactly one certificate serial"},
      {"unknown seal command", "seal rename" + DataOption(), 64, "\"seal\" knows add, list and remove"},
      {"bad list format", "seal list --format xml" + DataOption(), 64, "--format takes text or json"},
      {"export without file", "log export" + DataOption(), 64, "export needs -o FILE"},
      {"bad time", "log list --since 2024-02-30" + DataOption(), 64, "--since: not a time"},
      {"text export", "log export --format text -o x" + DataOption(), 64, "--format takes json or csv"},
      {"unknown command", "frobnicate", 64, "unknown command \"frobnicate\""},
  };
  for (const Case& c : cases) {
    const Ran run = Sealcloud(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << ": " << run.out;
  }
  // Each --help, for the program and each subcommand, exits with 0 and begins with the usage line.
  for (const char* help : {"--help", "seal add --help", "seal list --help", "seal remove --help", "log list --help",
                           "log export --help", "serve --help"}) {
    const Ran run = Sealcloud(help);
    EXPECT_EQ(run.status, 0) << help;
    EXPECT_EQ(run.out.rfind("usage: sealcloud", 0), 0u) << help << ": " << run.out;
  }
}

// Three uploads differing in certificate and drawing, then the log commands filter them; the
// expected guid lists also fix the order, which is the upload order.
TEST_F(SealcloudAdmin, SigningLogIsListedAndExportedByTimeCertificateAndDrawing) {
  Service service({"--data", folder_.data()});
  ASSERT_GT(service.port(), 0);
  httplib::Client client("127.0.0.1", service.port());
  ASSERT_EQ(UploadLog(client, SignLog("g1", "SN1", "plan.dxf")), 0);
  ASSERT_EQ(UploadLog(client, SignLog("g2", "SN2", "plan.dxf")), 0);
  // A drawing name that needs CSV quoting: a comma, a quote and a line break.
  ASSERT_EQ(UploadLog(client, SignLog("g3", "SN1", "a,\"b\"\nc.dxf")), 0);
  // The service is stopped before the listings, so the command line reads the database with no
  // server running.
  EXPECT_EQ(service.Stop(), 0);

  // Collects the guid from each listed entry's stored log, in listing order.
  auto guids = [](const Json::Value& list) {
    std::vector<std::string> out;
    for (const Json::Value& item : list) out.push_back(item["log"]["guid"].asString());
    return out;
  };
  struct Case {
    const char* name;
    std::string filters;
    std::vector<std::string> guids;
  };
  // The UTC date, the first 10 characters of the time text, used as a bare date filter.
  const std::string today = UtcTimeText(std::time(nullptr)).substr(0, 10);
  // A bare date counts as midnight at its start, as ParseUtcTime("1970-01-02") == 86400 shows, so
  // since today keeps all three logs and until today keeps none, as they were received after that
  // midnight.
  const Case cases[] = {
      {"all", "", {"g1", "g2", "g3"}},
      {"by certificate", " --cert SN1", {"g1", "g3"}},
      {"by drawing", " --drawing plan.dxf", {"g1", "g2"}},
      {"certificate and drawing", " --cert SN2 --drawing plan.dxf", {"g2"}},
      {"since today", " --since " + today, {"g1", "g2", "g3"}},
      {"until today", " --until " + today, {}},
      {"since tomorrow", " --since " + UtcTimeText(std::time(nullptr) + 86400).substr(0, 10) + "T00:00:00Z", {}},
      {"unknown certificate", " --cert SN9", {}},
  };
  for (const Case& c : cases) {
    const Ran run = Sealcloud("log list --format json" + DataOption() + c.filters);
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.out;
    EXPECT_EQ(guids(ParseJson(run.out)), c.guids) << c.name << ": " << run.out;
  }
  // Each entry also carries the received time, the client's address and the fields taken from the
  // log.
  const Ran listed = Sealcloud("log list --format json" + DataOption());
  const Json::Value first = ParseJson(listed.out)[0];
  EXPECT_EQ(first["cert"].asString(), "SN1");
  EXPECT_EQ(first["drawing"].asString(), "plan.dxf");
  EXPECT_EQ(first["peer"].asString(), "127.0.0.1");
  EXPECT_EQ(first["received"].asString().substr(0, 10), today);

  // The CSV export: one header, one record per log, fields quoted where they must be.
  const std::string file = (folder_ / "logs.csv").string();
  const Ran exported = Sealcloud("log export --cert SN1 -o " + Quoted(file) + DataOption());
  ASSERT_EQ(exported.status, 0) << exported.out;
  const std::string csv = Slurp(file);
  // The header comes first and records end in CRLF.
  EXPECT_EQ(csv.rfind("id,received,peer,cert,drawing,seal_code,log\r\n", 0), 0u) << csv;
  // The log field holds JSON, so its quotes are doubled and the whole field is quoted; it is
  // expected to begin with the esealCode member.
  EXPECT_NE(csv.find(",127.0.0.1,SN1,plan.dxf,1101000000001,\"{\"\"esealCode\"\":"), std::string::npos) << csv;
  // The drawing with a comma, quotes and a line break is quoted with its quotes doubled and its
  // line break kept inside the quotes.
  EXPECT_NE(csv.find(",SN1,\"a,\"\"b\"\"\nc.dxf\",1101000000001,"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("SN2"), std::string::npos) << csv;
  const Ran json = Sealcloud("log export --format json -o " + Quoted((folder_ / "logs.json").string()) + DataOption());
  ASSERT_EQ(json.status, 0) << json.out;
  EXPECT_EQ(guids(ParseJson(Slurp(folder_ / "logs.json"))), (std::vector<std::string>{"g1", "g2", "g3"}));
}

// A field is quoted only when it holds a comma, a quote, a line feed or a carriage return, and the
// quotes inside are doubled; the empty text stays empty.
TEST(CsvField, QuotesOnlyWhatMustBeQuoted) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},       {"", ""},           {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(ParseUtcTime, ReadsDatesAndTimesAndRefusesTheRest) {
  // A bare date is midnight UTC, so one day after the epoch is 86400 seconds.
  EXPECT_EQ(ParseUtcTime("1970-01-02"), 86400);
  // The trailing Z is optional and both forms give the same second.
  EXPECT_EQ(ParseUtcTime("2024-02-29T12:00:00Z"), 1709208000);
  EXPECT_EQ(ParseUtcTime("2024-02-29T12:00:00"), 1709208000);
  // Impossible dates such as 30 February or 29 February in a year that is not a leap year are
  // refused, as are single-digit months, hour 25, offsets other than Z, a space instead of T, and
  // words.
  for (const char* bad : {"", "2024-02-30", "2023-02-29", "2024-13-01", "2024-1-1", "2024-01-01T25:00:00",
                          "2024-01-01T10:00:00+08", "2024-01-01 10:00:00", "yesterday"}) {
    EXPECT_FALSE(ParseUtcTime(bad)) << bad;
  }
}

// Each request and each refusal leaves one line with time, peer, kind, HTTP status and result
// code, and none of the secrets sent or configured appear in the log.
TEST_F(SealcloudAdmin, RequestLogHasALinePerRequestAndRefusalAndNoSecrets) {
  const std::string logFile = (folder_ / "requests.log").string();
  // The service.json is imported when the service first opens the data folder, so serial AB is
  // registered from the start.
  WriteText(folder_ / "data/service.json", R"({"seals":[{"certSN":"AB","signCode":"C1"}]})");
  Service service({"--data", folder_.data(), "--log", logFile});
  ASSERT_GT(service.port(), 0);
  httplib::Client client("127.0.0.1", service.port());
  EXPECT_EQ(MergeCode(client, "AB"), 0);
  EXPECT_EQ(MergeCode(client, "XX"), 3003);
  // A sign parameter on the seal query, which the log must not record; that query is expected in
  // the log as refused with 4001.
  const std::string secretSign = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(client.Post(("/eseal/get?sign=" + secretSign).c_str(), "<Sign><Timestamp>5</Timestamp></Sign>",
                          "application/xml"));
  EXPECT_EQ(UploadLog(client, SignLog("guid-secret", "AB", "d.dxf")), 0);
  // A body that is not JSON is refused with 4002.
  EXPECT_EQ(UploadLog(client, "not json"), 4002);
  // An address the service does not know is logged as kind other, status 404 and result "-".
  ASSERT_TRUE(client.Get("/no/such/address"));
  EXPECT_EQ(service.Stop(), 0);

  const std::string log = Slurp(logFile);
  std::vector<std::string> requests;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string time, peer, kind, status, result;
    // The first five words of a line: time, peer with its port, request kind, HTTP status and
    // result code.
    words >> time >> peer >> kind >> status >> result;
    // Lines whose peer is not a loopback address with a port are the start and stop notes and are
    // left out.
    if (peer.rfind("127.0.0.1:", 0) != 0) continue;  // start and stop notes
    // A time text of 20 characters.
    EXPECT_EQ(time.size(), 20u) << line;
    requests.push_back(kind + " " + status + " " + result);
  }
  // A line is written once the reply is out, so lines of requests in quick succession may
  // swap places.
  const std::multiset<std::string> expected = {"merge-query 200 0", "merge-query 200 3003", "seal-query 200 4001",
                                               "sign-log 200 0",    "sign-log 200 4002",    "other 404 -"};
  // A multiset compares counts but not order, matching the note above.
  EXPECT_EQ(std::multiset<std::string>(requests.begin(), requests.end()), expected) << log;
  // The secret query parameter, the picture key from config.ini and the uploaded guid must not
  // appear anywhere in the log.
  for (const std::string& secret : {secretSign, std::string(kPictureKey), std::string("guid-secret")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
  }
}

// Many clients at once, each sending signing logs and asking for seals: every log is kept
// exactly once and the database is sound afterwards.
TEST(SealcloudLoad, ConcurrentClientsLoseNoSigningLog) {
  // 16 clients making 25 rounds each, every round one upload and one lookup: 400 logs and 800
  // requests in all.
  constexpr int kClients = 16;
  constexpr int kRequests = 25;
  Folder folder;
  // Registers AB through service.json so each lookup has a seal to find.
  WriteText(folder / "data/service.json", R"({"seals":[{"certSN":"AB","signCode":"C1"}]})");
  Service service({"--data", folder.data(), "--log", (folder / "requests.log").string()});
  ASSERT_GT(service.port(), 0);

  // Failures are counted across the client threads, so the counter is atomic.
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // Each thread has its own client, and its guids "c-r" are unique across all threads.
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", service.port());
      // A 30 second read timeout gives room while all 16 clients write logs at once.
      client.set_read_timeout(30, 0);
      for (int r = 0; r < kRequests; ++r) {
        const std::string guid = std::to_string(c) + "-" + std::to_string(r);
        if (UploadLog(client, SignLog(guid, "SN" + std::to_string(c), "d" + std::to_string(r) + ".dxf")) != 0) {
          ++failures;
          ADD_FAILURE() << "client " << c << " request " << r;
        }
        // Every lookup of AB must succeed while logs are being written.
        if (MergeCode(client, "AB") != 0) ++failures;
      }
    });
  }
  // All clients finish before the service is stopped, so every upload has had its reply.
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(service.Stop(), 0);

  sqlite3* db = nullptr;
  // The database is opened read-only after the service has stopped, to check what it kept.
  ASSERT_EQ(sqlite3_open_v2((folder / "data/sealcloud.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Returns the first column of the first row as text, or an empty string when the statement fails
  // or yields no row.
  auto scalar = [db](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
  };
  // integrity_check answers "ok" for a database with no damage.
  EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar("SELECT count(*) FROM sign_logs"), std::to_string(kClients * kRequests));
  // As many distinct guids as rows means no log was kept twice, and the row count of 400 means
  // none was lost.
  EXPECT_EQ(scalar("SELECT count(DISTINCT json_extract(body, '$.guid')) FROM sign_logs"),
            std::to_string(kClients * kRequests));
  sqlite3_close(db);

  // Every request has its line in the request log.
  std::istringstream lines(Slurp(folder / "requests.log"));
  int requestLines = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string time, peer;
    words >> time >> peer;
    // Counts only the lines of requests, whose peer is a loopback address with a port; one line
    // per upload and per lookup gives 800.
    requestLines += peer.rfind("127.0.0.1:", 0) == 0;
  }
  EXPECT_EQ(requestLines, 2 * kClients * kRequests);
}

}  // namespace
}  // namespace sealcloud
