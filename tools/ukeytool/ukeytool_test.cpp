// ukeytool as a user runs it: the built program, its exit codes and what it prints.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <json/json.h>

#include <sstream>

#include "platform/softkey/device.h"
#include "platform/softkey/file_io.h"
#include "platform/softkey/pin_guard.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/status.h"

namespace {

// Written to the "pin" file in SetUp; tests search all captured output for it to show the PIN is
// never printed.
constexpr char kPin[] = "S3cr3t-PIN-77";
// Written to the "admin" file in SetUp and passed only where a slot should get an administrator
// PIN.
constexpr char kAdminPin[] = "Adm1n-PIN-99";

// A 24-bit BMP, white with a red square in the middle.
std::string RedSquareBmp(int width, int height) {
  // Each BMP row is padded to a multiple of 4 bytes: width 120 gives 360 bytes (already aligned),
  // width 5 gives 15, rounded up to 16.
  const int rowSize = (width * 3 + 3) / 4 * 4;
  const int dataSize = rowSize * height;
  // 54 bytes are the 14-byte file header plus the 40-byte info header; the pixel rows follow
  // directly.
  std::string bmp(54 + dataSize, '\0');
  // Writes v little-endian, as the BMP header fields are stored.
  auto put32 = [&](int at, int v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  // Total file size; offset 10 then says the pixels start right after the 54 header bytes.
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  // A positive height means the rows are stored bottom-up, which does not matter for a centred
  // square.
  put32(22, height);
  // One colour plane and 24 bits per pixel, so each pixel is three bytes with no palette.
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The square is the strict interior between the quarter and three-quarter marks: for width
      // 120, x runs from 31 to 89.
      bool ink = x > width / 4 && x < width * 3 / 4 && y > height / 4 && y < height * 3 / 4;
      char* px = &bmp[54 + y * rowSize + x * 3];
      // BMP pixels are blue, green, red; zeroing blue and green inside the square leaves red,
      // while red stays 0xFF everywhere so the rest is white.
      px[0] = ink ? 0 : '\xFF';
      px[1] = ink ? 0 : '\xFF';
      px[2] = '\xFF';
    }
  }
  return bmp;
}

// Each test gets its own temporary folder holding the user and administrator PIN files, and runs
// the built program named by the UKEYTOOL environment variable.
class UkeytoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tool = std::getenv("UKEYTOOL");
    ASSERT_NE(tool, nullptr) << "UKEYTOOL must name the built program";
    tool_ = tool;
    std::string pattern = (std::filesystem::temp_directory_path() / "ukeytool-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern afterwards holds the name of the folder it
    // created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    Write("pin", std::string(kPin) + "\n");
    Write("admin", std::string(kAdminPin) + "\n");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next command reads it.
    std::ofstream(Path(name), std::ios::binary) << content;
  }

  // Runs ukeytool with the arguments (already quoted where needed); returns the exit status.
  int Tool(const std::string& args, std::string* output = nullptr) {
    // The line goes through the shell, so arguments with spaces or non-ASCII text must already be
    // quoted; 2>&1 captures the messages Usage and Failed write on standard error.
    std::string line = tool_ + " " + args + " 2>&1";
    FILE* p = ::popen(line.c_str(), "r");
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = ::pclose(p);
    if (output != nullptr) *output = text;
    // pclose gives a wait status; -1 marks a run ended by a signal, which no exit code the tests
    // expect can match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs ukeytool with `input` on standard input; *stdoutOnly gets standard output alone.
  int ToolWithInput(const std::string& args, const std::string& input, std::string* stdoutOnly) {
    Write("stdin", input);
    // Standard input comes from a file and standard error goes to another file, so the captured
    // text is standard output alone, as the JSON parser needs.
    std::string line = tool_ + " " + args + " <" + Path("stdin") + " 2>" + Path("stderr");
    FILE* p = ::popen(line.c_str(), "r");
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = ::pclose(p);
    if (stdoutOnly != nullptr) *stdoutOnly = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Json::Value ListJson() {
    std::string out;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void; on failure a null value is returned.
    EXPECT_EQ(ToolWithInput("list " + Path("key") + " --json", "", &out), 0) << out;
    Json::Value value;
    std::istringstream in(out);
    Json::CharReaderBuilder reader;
    std::string error;
    EXPECT_TRUE(Json::parseFromStream(reader, in, &value, &error)) << error << "\n" << out;
    return value;
  }

  std::string Create(const std::string& algo, const std::string& extra = {}) {
    // Every slot goes into the same "key" folder, so repeated calls add slots 0, 1, 2 in turn. The
    // subject is single-quoted for the shell. The 10000 iterations are the strength the passwd
    // test expects to survive a PIN change.
    return "create " + Path("key") + " --algo " + algo + " --subject '/CN=张三/O=示例公司' --pin-file " + Path("pin") +
           " --kdf-iterations 10000 " + extra;
  }

  std::string tool_;
  std::string dir_;
};

TEST_F(UkeytoolTest, HelpForEveryCommand) {
  // Each command and subcommand, with or without a command before it, answers --help with exit 0
  // and the usage text.
  for (const char* args : {"--help", "create --help", "ca create --help", "ca --help", "list --help", "unlock --help",
                           "passwd --help", "remove --help"}) {
    std::string out;
    EXPECT_EQ(Tool(args, &out), 0) << args;
    EXPECT_NE(out.find("usage: ukeytool"), std::string::npos) << args;
  }
}

TEST_F(UkeytoolTest, UsageErrorsExitWith64) {
  // Empty arguments, unknown commands and options, missing or non-numeric values, out-of-range
  // numbers, missing slot indexes and options a command does not take are all misuse.
  const char* cases[] = {
      "",
      "frobnicate",
      "ca destroy x",
      "create",
      "create DIR --subject /CN=a --pin-file F",
      "create DIR --algo rsa --subject /CN=a --pin-file F --no-such-option 1",
      "create DIR --algo rsa --subject /CN=a --pin-file F --days ten",
      "create DIR --algo rsa --subject /CN=a --pin-file F --retries 0",
      "create DIR --algo rsa --subject /CN=a --pin-file F --kdf-iterations 5",
      "create DIR --algo rsa --subject /CN=a --pin-file F --days",
      "list",
      "unlock DIR",
      "unlock DIR x --admin-pin-file F",
      "create DIR --algo rsa --subject /CN=a --pin-file F --min-pin-length 0",
      "passwd DIR 0 --pin-file F",
      "passwd DIR --pin-file F --new-pin-file G",
      "remove DIR",
      "remove DIR 0 --force",
      "list DIR --yes",
  };
  // DIR and F never exist, so exit 64 shows the arguments were refused as misuse.
  for (const char* args : cases) EXPECT_EQ(Tool(args), 64) << "ukeytool " << args;
}

TEST_F(UkeytoolTest, CreateAndListNeverShowThePins) {
  std::string out, all;
  // Output of all three runs is gathered so both PINs can be searched for across every message,
  // standard error included.
  ASSERT_EQ(Tool(Create("ec", "--admin-pin-file " + Path("admin") + " --keytype gass --key-id K-1"), &out), 0) << out;
  all += out;
  ASSERT_EQ(Tool(Create("sm2"), &out), 0) << out;
  all += out;
  ASSERT_EQ(Tool("list " + Path("key"), &out), 0) << out;
  all += out;
  // Two successful creates in the same folder give two slots.
  EXPECT_NE(out.find("2 slot(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("张三"), std::string::npos) << out;
  EXPECT_NE(out.find("\"keytype\":\"gass\""), std::string::npos) << out;
  // The SM2 slot's signature algorithm OID, as the JSON listing test pairs it.
  EXPECT_NE(out.find("1.2.156.10197.1.501"), std::string::npos) << out;
  // Five tries is the default when --retries is not given.
  EXPECT_NE(out.find("PIN tries  5 of 5"), std::string::npos) << out;
  EXPECT_EQ(all.find(kPin), std::string::npos) << "the PIN was printed";
  EXPECT_EQ(all.find(kAdminPin), std::string::npos) << "the administrator PIN was printed";
}

TEST_F(UkeytoolTest, UnlockNeedsTheAdministratorPinSetAtCreation) {
  // With one try, a single wrong PIN locks the slot. Only slot 0 gets an administrator PIN.
  ASSERT_EQ(Tool(Create("ec", "--retries 1 --admin-pin-file " + Path("admin"))), 0);
  ASSERT_EQ(Tool(Create("ec", "--retries 1")), 0);
  // ListSlotDirs is taken to return the slots in the tool's index order, so slots[0] is slot 0.
  auto slots = softkey::ListSlotDirs(Path("key"));
  ASSERT_EQ(slots.size(), 2u);
  for (const std::string& slot : slots) {
    EXPECT_EQ(softkey::LoginSlot(slot, "wrong").status, softkey::kWrongPin);
    // After the one wrong attempt, even the right PIN is refused as locked.
    EXPECT_EQ(softkey::LoginSlot(slot, kPin).status, softkey::kSlotLocked);
  }
  std::string out;
  Write("bad", "not-it\n");
  // A wrong administrator PIN is a failure (1), not misuse, and leaves the slot locked.
  EXPECT_EQ(Tool("unlock " + Path("key") + " 0 --admin-pin-file " + Path("bad"), &out), 1) << out;
  EXPECT_EQ(Tool("unlock " + Path("key") + " 0 --admin-pin-file " + Path("admin"), &out), 0) << out;
  EXPECT_EQ(softkey::LoginSlot(slots[0], kPin).status, softkey::kOk);
  // Slot 1 was created without an administrator PIN, so nothing can unlock it.
  EXPECT_EQ(Tool("unlock " + Path("key") + " 1 --admin-pin-file " + Path("admin"), &out), 1) << out;
  EXPECT_NE(out.find("stays locked"), std::string::npos) << out;
  EXPECT_EQ(softkey::LoginSlot(slots[1], kPin).status, softkey::kSlotLocked);
  // An index past the last slot is a runtime failure (1), not a usage error.
  EXPECT_EQ(Tool("unlock " + Path("key") + " 5 --admin-pin-file " + Path("admin"), &out), 1) << "no slot 5";
}

TEST_F(UkeytoolTest, SealPicturesAreCheckedBeforeTheyGoOnTheKey) {
  // A run-length picture whose header claims 200 rows but which holds 100.
  std::string lying = "8888888888888" + std::string("100\0", 4) + std::string("200\0", 4) + "3" + std::string(100, '\0');
  Write("lying.rle", lying);
  std::string seal = " --seal-name 'Test seal' --seal-type 合同专用章 --seal-code 1234 ";
  std::string out;
  // The row count that does not match the data is caught, and the message names the rows.
  EXPECT_EQ(Tool(Create("rsa", seal + "--seal-picture-rle " + Path("lying.rle")), &out), 1);
  EXPECT_NE(out.find("rows"), std::string::npos) << out;

  // A real PNG signature followed by filler that is not a valid PNG.
  Write("picture.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'));
  EXPECT_EQ(Tool(Create("ec", seal + "--seal-picture " + Path("picture.png")), &out), 1) << "a damaged PNG";
  EXPECT_NE(out.find("cannot read the seal picture"), std::string::npos) << out;
  Write("picture.gif", "GIF89a.....");
  EXPECT_EQ(Tool(Create("sm2", seal + "--seal-picture " + Path("picture.gif")), &out), 1) << out;
  // A seal type without a seal name is misuse (64), checked before the still-missing picture file
  // matters.
  EXPECT_EQ(Tool(Create("sm2", " --seal-type x --seal-picture " + Path("picture.bmp")), &out), 64) << "seal without a name";
  // None of the failed creates above may leave a slot folder behind.
  EXPECT_FALSE(std::filesystem::exists(Path("key/slot0"))) << "no slot is left behind by a failure";

  Write("picture.bmp", RedSquareBmp(120, 110));
  // The first successful create becomes slot 0 (SM2); the RSA one below becomes slot 1, whose
  // converted picture is read next.
  ASSERT_EQ(Tool(Create("sm2", seal + "--seal-picture " + Path("picture.bmp") + " --platform-code 000000"), &out), 0)
      << out;
  ASSERT_EQ(Tool(Create("rsa", seal + "--seal-picture " + Path("picture.bmp")), &out), 0) << out;
  // The converted picture carries the picture's size in its header.
  std::ifstream rle(Path("key/slot1/seal-picture.rle"), std::ios::binary);
  std::string header(22, '\0');
  rle.read(header.data(), 22);
  // The header is compared with the expected bytes, carrying the BMP's width 120 and height 110.
  EXPECT_EQ(header, "8888888888888" + std::string("120\0", 4) + std::string("110\0", 4) + "3");
  ASSERT_EQ(Tool("list " + Path("key"), &out), 0);
  EXPECT_NE(out.find("Test seal (合同专用章, code 1234)"), std::string::npos) << out;
}

// A certificate authority of each family issues slots whose signing certificates the openssl
// command verifies against it for S/MIME signing (key usage included), and whose SM2 seal the
// authority made; slots of the other family are refused.
TEST_F(UkeytoolTest, CertificateAuthorityIssuesChainingCertificates) {
  std::string out;
  ASSERT_EQ(Tool("ca create " + Path("ca-ec") + " --algo ec --subject '/CN=Test CA/O=Example'", &out), 0) << out;
  // An existing authority folder is refused with 1 rather than overwritten.
  EXPECT_EQ(Tool("ca create " + Path("ca-ec") + " --algo ec --subject '/CN=Again'", &out), 1) << "no overwrite";
  ASSERT_EQ(Tool("ca create " + Path("ca-sm2") + " --algo sm2 --subject '/CN=SM2 CA/O=Example'", &out), 0) << out;
  Write("picture.bmp", RedSquareBmp(120, 110));
  const std::string seal = "--seal-name Seal --seal-type T --seal-code 1 --seal-picture " + Path("picture.bmp");
  struct Case {
    const char* algorithm;
    const char* ca;
    int status;
  };
  // RSA and EC slots chain to the EC authority and SM2 to the SM2 authority; a mismatched family
  // or a missing authority folder fails with 1.
  const Case cases[] = {
      {"rsa", "ca-ec", 0}, {"ec", "ca-ec", 0}, {"sm2", "ca-sm2", 0}, {"sm2", "ca-ec", 1}, {"rsa", "ca-sm2", 1},
      {"rsa", "nowhere", 1},
  };
  // Counts only successful creates; failed ones leave no slot, so the counter stays equal to the
  // next slot index.
  int slot = 0;
  for (const Case& c : cases) {
    const std::string name = std::string(c.algorithm) + " from " + c.ca;
    ASSERT_EQ(Tool(Create(c.algorithm, seal + " --issuer " + Path(c.ca)), &out), c.status) << name << ": " << out;
    if (c.status != 0) continue;
    const std::string slotDir = Path("key/slot" + std::to_string(slot++));
    if (std::string(c.algorithm) == "sm2") {
      // OpenSSL's command checks SM2 certificate signatures only with the signer id given; the
      // key library's own chain check covers them (platform/softkey/signer_trust_test.cpp).
      // Here: the seal's maker is the authority.
      std::ifstream in(slotDir + "/seal.der", std::ios::binary);
      std::string sealDer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ifstream caIn(Path(c.ca) + "/ca-cert.der", std::ios::binary);
      std::string caDer((std::istreambuf_iterator<char>(caIn)), std::istreambuf_iterator<char>());
      ASSERT_FALSE(caDer.empty()) << name;
      // The authority's certificate bytes appear verbatim inside the seal.
      EXPECT_NE(sealDer.find(caDer), std::string::npos) << name << ": the authority's certificate is the seal's maker";
      continue;
    }
    // Both certificates are converted to PEM and the slot's certificate is verified for S/MIME
    // signing. The commands are chained with &&, so any step failing gives a nonzero status.
    std::string convert = "openssl x509 -inform DER -in " + Path(c.ca) + "/ca-cert.der -out " + Path("ca.pem") +
                          " && openssl x509 -inform DER -in " + slotDir + "/cert.der -out " + Path("c.pem") +
                          " && openssl verify -purpose smimesign -CAfile " + Path("ca.pem") + " " + Path("c.pem") +
                          " 2>&1";
    FILE* p = ::popen(convert.c_str(), "r");
    char buf[512] = {};
    // The zeroed buffer receives at most 511 bytes, so it stays NUL-terminated for the failure
    // message.
    std::fread(buf, 1, sizeof buf - 1, p);
    // pclose reports 0 only when all three openssl steps succeeded.
    EXPECT_EQ(::pclose(p), 0) << name << ": " << buf;
  }
}

}  // namespace

// The slot list as JSON names each algorithm family as people do, with the signature
// algorithm's name beside its OID, and shows the seal each slot holds.
TEST_F(UkeytoolTest, ListJsonNamesAlgorithmsAndSeals) {
  Write("picture.bmp", RedSquareBmp(120, 120));
  const std::string seal = " --seal-name 'Seal X' --seal-type 公章 --seal-code 7 --seal-picture " + Path("picture.bmp");
  struct Case {
    const char* algo;
    const char* keyAlgorithm;
    const char* signatureOid;
    const char* sealKind;
  } cases[] = {
      {"rsa", "RSA 2048", "1.2.840.113549.1.1.11", "picture"},
      {"ec", "ECDSA P-256", "1.2.840.10045.4.3.2", "picture"},
      {"sm2", "SM2", "1.2.156.10197.1.501", "electronic"},
  };
  // Slots 0 to 2 get a seal, one per algorithm; slot 3 below is an RSA slot without one.
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(Tool(Create(c.algo, seal), &out), 0) << c.algo << ": " << out;
  }
  ASSERT_EQ(Tool(Create("rsa")), 0);
  const Json::Value list = ListJson();
  ASSERT_EQ(list["slots"].size(), 4u) << list;
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    const Json::Value& slot = list["slots"][i];
    EXPECT_EQ(slot["index"].asInt(), i) << c.algo;
    // The holder is the common name from Create's subject.
    EXPECT_EQ(slot["holder"].asString(), "张三") << c.algo;
    EXPECT_EQ(slot["keyAlgorithm"].asString(), c.keyAlgorithm) << c.algo;
    EXPECT_EQ(slot["signatureAlgorithmOid"].asString(), c.signatureOid) << c.algo;
    EXPECT_FALSE(slot["signatureAlgorithm"].asString().empty()) << c.algo << ": no name beside the OID";
    EXPECT_EQ(slot["seal"]["kind"].asString(), c.sealKind) << c.algo;
    EXPECT_EQ(slot["seal"]["name"].asString(), "Seal X") << c.algo;
    EXPECT_EQ(slot["seal"]["code"].asString(), "7") << c.algo;
    // Default retries, untouched by any login.
    EXPECT_EQ(slot["pinTriesLeft"].asInt(), 5) << c.algo;
    EXPECT_FALSE(slot["locked"].asBool()) << c.algo;
  }
  // A slot created without seal options reports the kind "none".
  EXPECT_EQ(list["slots"][3]["seal"]["kind"].asString(), "none");
  std::string text;
  ASSERT_EQ(Tool("list " + Path("key"), &text), 0);
  // The text listing puts the algorithm name before its parenthesised detail.
  EXPECT_NE(text.find("algorithm  SM2 ("), std::string::npos) << text;
  EXPECT_NE(text.find("algorithm  ECDSA P-256 ("), std::string::npos) << text;
  EXPECT_EQ(text.find(kPin), std::string::npos) << "the PIN was printed";
}

// New slots refuse PINs shorter than their minimum (6 unless chosen at creation); the minimum
// stays with the slot for later PIN changes, and a slot made before the rule keeps working.
TEST_F(UkeytoolTest, PinLengthHasAMinimumKeptWithTheSlot) {
  struct Case {
    const char* pin;
    const char* extra;
    int status;
  } cases[] = {
      {"12345", "", 1},
      {"123456", "", 0},
      {"印章密码12", "", 0},  // six characters, more bytes
      {"印章密码1", "", 1},
      {"1234", "--min-pin-length 4", 0},
      {"123", "--min-pin-length 4", 1},
  };
  // Each successful case adds a slot in order, so slot 2 is the one made with PIN 1234 and a
  // minimum of 4.
  for (const Case& c : cases) {
    Write("short", std::string(c.pin) + "\n");
    std::string out;
    EXPECT_EQ(Tool("create " + Path("key") + " --algo ec --subject /CN=a --pin-file " + Path("short") +
                       " --kdf-iterations 10000 " + c.extra,
                   &out),
              c.status)
        << c.pin << " " << c.extra << ": " << out;
    if (c.status == 1) {
      // A refusal explains the minimum with "at least".
      EXPECT_NE(out.find("at least"), std::string::npos) << out;
    }
  }
  auto slots = softkey::ListSlotDirs(Path("key"));
  ASSERT_EQ(slots.size(), 3u);
  // The slot made with a minimum of 4 takes a 4-character PIN, not a 3-character one.
  Write("old", "1234\n");
  Write("three", "987\n");
  Write("four", "9876\n");
  // The old PIN file is the last named option before the new one, so each call appends only the
  // new PIN file.
  const std::string passwd = "passwd " + Path("key") + " 2 --pin-file " + Path("old") + " --new-pin-file ";
  std::string out;
  EXPECT_EQ(Tool(passwd + Path("three"), &out), 1) << out;
  EXPECT_EQ(softkey::LoginSlot(slots[2], "1234").status, softkey::kOk) << "a refused change keeps the PIN";
  // A slot from before the rule has no recorded minimum: its short PIN still opens it, and a new
  // PIN must meet the default.
  std::filesystem::remove(slots[2] + "/pin-min-length");
  EXPECT_EQ(softkey::LoginSlot(slots[2], "1234").status, softkey::kOk);
  // Without a recorded minimum, the default of 6 applies, so a 4-character new PIN is refused.
  EXPECT_EQ(Tool(passwd + Path("four"), &out), 1) << out;
  Write("six", "abcdef\n");
  EXPECT_EQ(Tool(passwd + Path("six"), &out), 0) << out;
  EXPECT_EQ(softkey::LoginSlot(slots[2], "abcdef").status, softkey::kOk);
}

// passwd checks the old PIN as a login does (a wrong one spends a try, a locked slot is refused)
// and re-encrypts both keys with the new PIN at the strength they had.
TEST_F(UkeytoolTest, PasswdChangesThePinOfBothKeys) {
  // Two tries, so one wrong PIN leaves exactly one.
  ASSERT_EQ(Tool(Create("sm2", "--retries 2")), 0);
  const std::string slot = softkey::ListSlotDirs(Path("key")).at(0);
  Write("new", "n3w-PIN-2026\n");
  Write("wrong", "not-the-pin\n");
  // Ends with --pin-file so each call appends the old PIN file to try.
  const std::string passwd = "passwd " + Path("key") + " 0 --new-pin-file " + Path("new") + " --pin-file ";
  std::string out;
  EXPECT_EQ(Tool(passwd + Path("wrong"), &out), 1) << out;
  EXPECT_NE(out.find("1 tries left"), std::string::npos) << out;
  // The wrong old PIN spent a try, just as a failed login would.
  EXPECT_EQ(softkey::ReadRetryCounter(slot).left, 1);
  EXPECT_EQ(Tool(passwd + Path("pin"), &out), 0) << out;
  EXPECT_EQ(softkey::ReadRetryCounter(slot).left, 2) << "a right PIN gives the tries back";
  EXPECT_EQ(softkey::LoginSlot(slot, kPin).status, softkey::kWrongPin);
  EXPECT_EQ(softkey::LoginSlot(slot, "n3w-PIN-2026").status, softkey::kOk);
  // Both the signing and the encryption key files are checked.
  for (const char* file : {softkey::kKeyFile, softkey::kEncKeyFile}) {
    auto encrypted = softkey::ReadSlotFile(slot, file, 1 << 16);
    ASSERT_TRUE(encrypted) << file;
    EXPECT_TRUE(softkey::DecryptPrivateKey(*encrypted, "n3w-PIN-2026")) << file;
    EXPECT_FALSE(softkey::DecryptPrivateKey(*encrypted, kPin)) << file;
    // 10000 is the iteration count Create passes at creation.
    EXPECT_EQ(softkey::KdfIterations(*encrypted), 10000) << file << ": the key derivation strength changed";
  }
  // Two wrong PINs lock the slot; then even the right one is refused and nothing changes.
  EXPECT_EQ(Tool(passwd + Path("wrong"), &out), 1);
  // The second wrong PIN uses the last try.
  EXPECT_EQ(Tool(passwd + Path("wrong"), &out), 1);
  Write("current", "n3w-PIN-2026\n");
  // The current PIN is right, yet a locked slot refuses the change, with a message naming the
  // lock.
  EXPECT_EQ(Tool("passwd " + Path("key") + " 0 --pin-file " + Path("current") + " --new-pin-file " + Path("pin"), &out), 1);
  EXPECT_NE(out.find("locked"), std::string::npos) << out;
  EXPECT_EQ(softkey::ReadRetryCounter(slot).left, 0);
  EXPECT_EQ(Tool("passwd " + Path("key") + " 3 --pin-file " + Path("pin") + " --new-pin-file " + Path("new"), &out), 1)
      << "no slot 3";
}

// remove asks first: only "y" or "yes" removes the slot; --yes skips the question. The slots
// after it move down one index.
TEST_F(UkeytoolTest, RemoveAsksUnlessToldYes) {
  ASSERT_EQ(Tool(Create("ec")), 0);
  // Three slots with holders 张三, second and third.
  ASSERT_EQ(Tool("create " + Path("key") + " --algo rsa --subject /CN=second --pin-file " + Path("pin") +
                 " --kdf-iterations 10000"),
            0);
  ASSERT_EQ(Tool("create " + Path("key") + " --algo rsa --subject /CN=third --pin-file " + Path("pin") +
                 " --kdf-iterations 10000"),
            0);
  struct Case {
    const char* flags;
    const char* answer;
    int status;
    size_t slotsAfter;
  } cases[] = {
      {"", "", 1, 3}, {"", "n\n", 1, 3}, {"", "no\n", 1, 3}, {"", "y\n", 0, 2}, {"--yes", "", 0, 1},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(ToolWithInput("remove " + Path("key") + " 0 " + c.flags, c.answer, &out), c.status)
        << c.flags << " answer '" << c.answer << "': " << out;
    EXPECT_EQ(softkey::ListSlotDirs(Path("key")).size(), c.slotsAfter) << c.flags << " answer '" << c.answer << "'";
  }
  const Json::Value list = ListJson();
  ASSERT_EQ(list["slots"].size(), 1u);
  // The first two slots were removed, so the last one moved down to index 0.
  EXPECT_EQ(list["slots"][0]["holder"].asString(), "third");
  std::string out;
  // Only index 0 remains, so index 1 fails.
  EXPECT_EQ(ToolWithInput("remove " + Path("key") + " 1 --yes", "", &out), 1) << "no slot 1";
  // Nothing of the removed slots is left behind in the device folder.
  int entries = 0;
  // Only folders are counted, so files kept directly in the device folder do not affect the count.
  for (const auto& entry : std::filesystem::directory_iterator(Path("key"))) entries += entry.is_directory() ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

// A PIN change cut short after the encryption key was rewritten leaves the signing key under the
// old PIN: the same change run again completes it.
TEST_F(UkeytoolTest, PasswdCutShortIsCompletedByRunningItAgain) {
  // The interruption is simulated after a full change by writing the old signing key back, so only
  // the encryption key is under the new PIN.
  ASSERT_EQ(Tool(Create("ec")), 0);
  const std::string slot = softkey::ListSlotDirs(Path("key")).at(0);
  auto oldKey = softkey::ReadSlotFile(slot, softkey::kKeyFile, 1 << 16);
  ASSERT_TRUE(oldKey);
  Write("new", "n3w-PIN-2026\n");
  const std::string passwd =
      "passwd " + Path("key") + " 0 --pin-file " + Path("pin") + " --new-pin-file " + Path("new");
  std::string out;
  ASSERT_EQ(Tool(passwd, &out), 0) << out;
  ASSERT_TRUE(softkey::WriteFileAtomic(slot + "/" + softkey::kKeyFile, *oldKey));
  // A login is decided by the signing key, which is still under the old PIN.
  EXPECT_EQ(softkey::LoginSlot(slot, kPin).status, softkey::kOk) << "the old PIN still opens the signing key";
  // The same old and new PIN files, run again, finish the change.
  EXPECT_EQ(Tool(passwd, &out), 0) << out;
  for (const char* file : {softkey::kKeyFile, softkey::kEncKeyFile}) {
    auto encrypted = softkey::ReadSlotFile(slot, file, 1 << 16);
    ASSERT_TRUE(encrypted) << file;
    EXPECT_TRUE(softkey::DecryptPrivateKey(*encrypted, "n3w-PIN-2026")) << file;
  }
}
