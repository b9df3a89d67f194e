// The sealcloud service: its data folder, its pictures, its refusals, and the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cloud/stamp_client.h"
#include "cloud/testing/fake_environment.h"
#include "platform/os/codepage.h"
#include "support/aes.h"
#include "support/helpers.h"
#include "tools/sealcloud/cloud_service.h"
#include "tools/sealcloud/picture_cipher.h"
#include "tools/sealcloud/replies.h"
#include "tools/sealcloud/service_data.h"

namespace sealcloud {
namespace {

namespace fs = std::filesystem;

// A scratch data folder with a "pictures" subfolder, removed on construction and destruction. The
// name depends only on the process id, so two instances alive at once in one process share and
// wipe the same folder.
class DataFolder {
 public:
  // Removing first clears anything left by an earlier run that had the same process id.
  DataFolder() : path_(fs::temp_directory_path() / ("sealcloud-data-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_ / "pictures");
  }
  ~DataFolder() { fs::remove_all(path_); }
  void Write(const std::string& name, const std::string& text) const {
    // Binary mode and an explicit size write embedded NUL bytes as they are.
    std::ofstream(path_ / name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

// Each case gets a fresh folder, and the test checks both that loading fails and that the message
// contains the case's reason.
TEST(LoadServiceData, BadFoldersAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    const char* json;  // null: no service.json
    const char* reason;
  };
  // The nested-list case expects only the file name in the message, because LoadServiceData puts
  // the path in front of both parse problems and caught exceptions.
  const Case cases[] = {
      {"no file", nullptr, "cannot read"},
      {"not JSON", "{seals:", "not JSON"},
      {"not an object", "[1]", "must be an object"},
      {"seals not a list", R"({"seals":{}})", "must be a list"},
      {"seal without certificate", R"({"seals":[{"signName":"a"}]})", "certSN"},
      {"picture outside the folder", R"({"seals":[{"certSN":"1","picture":"../x"}]})", "inside the data folder"},
      {"missing picture", R"({"seals":[{"certSN":"1","picture":"pictures/none.rle"}]})", "cannot read picture"},
      {"deep nesting", "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]"
                       "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}", "service.json"},
  };
  for (const Case& c : cases) {
    DataFolder folder;
    // With no service.json written at all, the load fails in ReadFile and reports "cannot read".
    if (c.json != nullptr) folder.Write("service.json", c.json);
    std::string error;
    EXPECT_FALSE(LoadServiceData(folder.path(), &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(LoadServiceData, SealsAndPictureFilesLoad) {
  DataFolder folder;
  // The explicit length of 23 keeps both embedded NULs; building the string from the literal alone
  // would stop at the first NUL.
  folder.Write("pictures/seal.rle", std::string("8888888888888100\0" "100\0" "3\x05", 23));
  // Seal "AB" names a picture file and an expiry, while "CD" has neither, so it gets the default
  // picture and default expiry.
  folder.Write("service.json", R"({"seals":[{"certSN":"AB","signName":"公章","picture":"pictures/seal.rle",
                                   "expiry":{"ret":2,"msg":"到期"}},{"certSN":"CD"}]})");
  std::string error;
  const auto data = LoadServiceData(folder.path(), &error);
  ASSERT_TRUE(data) << error;
  ASSERT_NE(data->FindByCert("AB"), nullptr);
  EXPECT_EQ(data->FindByCert("AB")->signName, "公章");
  EXPECT_EQ(data->FindByCert("AB")->picture.size(), 23u) << "the picture file byte for byte";
  EXPECT_EQ(data->FindByCert("AB")->expiryRet, 2);
  EXPECT_EQ(data->FindByCert("CD")->picture, DefaultSealPicture(200)) << "default picture";
  EXPECT_EQ(data->FindByCert("EF"), nullptr);
}

TEST(EncryptPicture, DecryptsBackToThePaddedPicture) {
  const std::vector<uint8_t> picture = DefaultSealPicture(150);
  // The first 22 bytes are the header built for size 150: 13 digits, "150", a NUL, "150", a NUL
  // and "3".
  EXPECT_EQ(std::string(picture.begin(), picture.begin() + 22), std::string("8888888888888150\0" "150\0" "3", 22));
  const std::string key = "0123456789abcdef";
  const auto text = EncryptPicture(picture, key);
  ASSERT_TRUE(text);
  std::vector<uint8_t> bytes;
  // The ciphertext is padded to whole 16-byte blocks; for example, a 1000-byte picture decodes to
  // 1008 bytes.
  ASSERT_EQ(base64Decode(*text, bytes), static_cast<int>((picture.size() + 15) / 16 * 16));
  AES(reinterpret_cast<const uint8_t*>(key.data())).decrypt(bytes.data(), bytes.size());
  // Only the picture's own length is compared after decrypting in place, so the padding bytes at
  // the end are not checked.
  EXPECT_TRUE(std::equal(picture.begin(), picture.end(), bytes.begin()));

  // Refused keys: an empty key, a short one, sixteen characters ending in the non-printable 0x7f,
  // and seventeen characters.
  for (const char* bad : {"", "short", "0123456789abcde\x7f", "0123456789abcdef0"}) {
    EXPECT_FALSE(EncryptPicture(picture, bad)) << "key " << bad;
  }
}

TEST(Replies, MalformedRequestsAreRefused) {
  const MemorySealSource data{ServiceData()};
  const ServiceKeys keys{"k", "0123456789abcdef"};
  struct Case {
    const char* name;
    std::string reply;
    const char* ret;
  };
  // The malformed inputs (not UTF-8, no timestamp, a non-numeric timestamp) expect 4002. The
  // "wrong signature" case carries a numeric timestamp and expects 4001.
  const Case cases[] = {
      {"not UTF-8", SealReply(data, keys, "<Sign>\xff</Sign>", "x"), "<Ret>4002</Ret>"},
      {"no timestamp", SealReply(data, keys, "<Sign><CertSN>1</CertSN></Sign>", "x"), "<Ret>4002</Ret>"},
      {"timestamp not a number", ExpiryReply(data, keys, "<Sign><Timestamp>12a</Timestamp></Sign>", "x"),
       "<Ret>4002</Ret>"},
      {"wrong signature", SealReply(data, keys, "<Sign><Timestamp>5</Timestamp></Sign>", "00"), "<Ret>4001</Ret>"},
  };
  for (const Case& c : cases) EXPECT_NE(c.reply.find(c.ret), std::string::npos) << c.name << ": " << c.reply;

  std::string line;
  // None of these bodies is a single JSON object. Each must give 4002 and leave the log line
  // empty, and the line is cleared first so that a value left over cannot hide a write.
  for (const char* bad : {"[1]", "{\"a\":1} trailing", "\xff", "{"}) {
    line.clear();
    EXPECT_NE(SignLogReply(bad, &line).find("4002"), std::string::npos) << bad;
    EXPECT_TRUE(line.empty()) << bad;
  }
  // The kept line is the body rewritten compactly with its members in name order ("b" given before
  // "a" comes out after it) and non-ASCII text kept as UTF-8.
  EXPECT_EQ(SignLogReply("{ \"b\": 1, \"a\": \"成功\" }", &line), R"({"code":0,"msg":"成功"})");
  EXPECT_EQ(line, R"({"a":"成功","b":1})");
}

// The program itself: started as a child on a free loopback port, asked by the client,
// stopped with SIGTERM.
TEST(SealcloudProgram, ServesTheClientAndStopsOnSignal) {
  const char* buildDir = std::getenv("SEALCAD_BUILD_DIR");
  ASSERT_NE(buildDir, nullptr);
  const std::string program = std::string(buildDir) + "/bin/sealcloud";
  ASSERT_TRUE(fs::exists(program)) << program;
  DataFolder folder;
  folder.Write("service.json", R"({"seals":[{"certSN":"AB","signCode":"C1","signName":"公章"}]})");
  folder.Write("config.ini", "[SERVER]\nPictureKey=0123456789abcdef\n");

  // The child's standard output goes into a pipe. Port 0 lets the system pick a free port, which
  // the program announces on its first output line. If execl fails, _exit keeps the child from
  // running the rest of the test.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(program.c_str(), program.c_str(), "--data", folder.path().c_str(), "--listen", "127.0.0.1:0", nullptr);
    _exit(127);
  }
  // The parent closes its copy of the write end, so fgets sees end of file if the child exits
  // without printing.
  close(out[1]);
  FILE* stream = fdopen(out[0], "r");
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
  fclose(stream);
  std::string url(line);
  // rfind with position 0 returns 0 only when the line starts with the prefix.
  ASSERT_EQ(url.rfind("listening on http://127.0.0.1:", 0), 0u) << url;
  url = url.substr(13, url.find('\n') - 13);

  auto environment = std::make_unique<cloud::testing::FakeEnvironment>();
  cloud::CStampClient* client = cloud::CreateStampClient(std::move(environment));
  const std::u16string base = platform::Utf8ToUtf16Lossy(url);
  // The same base URL is given for both server URLs.
  cloud::SetServerUrls(client, base.c_str(), base.c_str());
  char buffer[512] = {};
  // length holds the buffer's capacity on the way in and the reply's length on the way out.
  uint32_t length = sizeof buffer;
  EXPECT_EQ(cloud::QuerySealMerge(client, 1, u"", u"C1", u"k", u"AB", buffer, &length), cloud::kStampOk);
  EXPECT_NE(std::string(buffer, length).find("\"SignCode\":\"C1\""), std::string::npos);
  EXPECT_EQ(cloud::UploadSignLog(client, u"{\"guid\":\"1\"}"), cloud::kStampOk);
  cloud::DestroyStampClient(client);

  // SIGTERM must end the program with exit status 0.
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The log is kept in the data folder's database; the log command shows it as the client sent it.
  const std::string listing = folder.path() + "/listing";
  // The log is listed by a second run of the program after the server has stopped. In the CSV
  // output the body is a quoted field with its inner quotes doubled.
  ASSERT_EQ(std::system((program + " log list --format csv --data " + folder.path() + " >" + listing).c_str()), 0);
  std::ifstream log(listing);
  std::string header, logged;
  // The first line is the CSV header; the kept log is on the second.
  std::getline(log, header);
  std::getline(log, logged);
  EXPECT_NE(logged.find(R"(,"{""guid"":""1""}")"), std::string::npos) << logged;
}

TEST(SealcloudProgram, UsageErrors) {
  const std::string program = std::string(std::getenv("SEALCAD_BUILD_DIR")) + "/bin/sealcloud";
  struct Case {
    const char* name;
    std::string arguments;
    int status;
  };
  // The expected statuses are 0 for help, 64 for usage mistakes (port 70000 is above 65535), and 1
  // for a data folder that fails to load.
  const Case cases[] = {
      {"help", "--help", 0},
      {"no data folder", "", 64},
      {"unknown option", "--data /tmp --bogus", 64},
      {"bad port", "--data /tmp --listen 127.0.0.1:70000", 64},
      {"data folder without service.json", "--data /nonexistent-folder", 1},
  };
  for (const Case& c : cases) {
    const int status = std::system((program + " " + c.arguments + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name;
  }
}

}  // namespace
}  // namespace sealcloud
