// The key operator on key devices that are damaged, cannot be written, or go away while in
// use: every case ends in a status code, never a crash or a hang, and never leaves a file
// half-written or a PIN try spent without a check.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/softkey/cert_parser.h"
#include "platform/softkey/device.h"
#include "platform/softkey/file_io.h"
#include "platform/softkey/pin_guard.h"
#include "platform/softkey/soft_key_operator.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"

namespace softkey {
namespace {

namespace fs = std::filesystem;
using testing::kPin;

// Names in a folder that a failed atomic write or slot creation could leave behind.
std::vector<std::string> LeftoverTemporaries(const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos || name.rfind(".new-slot-", 0) == 0) found.push_back(name);
  }
  return found;
}

// Lets no process write a single byte to any file until destroyed (a full disk, which also
// stops root). SIGXFSZ is ignored so a refused write fails with EFBIG instead of killing us.
class NoRoomToWrite {
 public:
  NoRoomToWrite() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoRoomToWrite() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  NoRoomToWrite(const NoRoomToWrite&) = delete;
  NoRoomToWrite& operator=(const NoRoomToWrite&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

Bytes Garbage(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(i * 37 + 11);
  return out;
}

// How a case damages one slot file.
enum class Damage { kMissing, kEmpty, kTruncated, kGarbage, kOversized, kFolder, kPipe, kOtherSlots };

void Apply(Damage damage, const std::string& path, const std::string& otherSlotPath) {
  const Bytes original = testing::ReadAll(path);
  ::unlink(path.c_str());
  switch (damage) {
    case Damage::kMissing: break;
    case Damage::kEmpty: testing::WriteAll(path, {}); break;
    case Damage::kTruncated: testing::WriteAll(path, Bytes(original.begin(), original.begin() + original.size() / 2)); break;
    case Damage::kGarbage: testing::WriteAll(path, Garbage(original.size())); break;
    case Damage::kOversized: testing::WriteAll(path, Garbage(kMaxSealSize + 1)); break;
    case Damage::kFolder: ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); break;
    case Damage::kPipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Damage::kOtherSlots: testing::WriteAll(path, testing::ReadAll(otherSlotPath)); break;
  }
}

// Every damaged file gives the documented code for the operation that needs it; a login on a
// slot that cannot check the PIN spends no try.
TEST(KeyDeviceFaults, DamagedSlotFilesGiveStatusCodes) {
  using Check = std::function<void(IKeyOperator&, const std::string& name)>;
  // The slot cannot check a PIN at all: -1 tries reported, none spent.
  auto loginRefused = [](IKeyOperator& op, const std::string& name) {
    int left = 99;
    EXPECT_EQ(op.Login(0, kPin, &left), kSlotCorrupt) << name;
    EXPECT_EQ(left, -1) << name;
  };
  struct Case {
    const char* name;
    const char* algorithm;
    const char* file;
    Damage damage;
    Check check;
  };
  // A seal file that is there but cannot be read is a damaged slot, not a slot without seal.
  auto sealDataDamaged = [](IKeyOperator& op, const std::string& name) {
    uint32_t size = 5;
    EXPECT_EQ(op.GetSealData(0, nullptr, &size), kSlotCorrupt) << name;
    EXPECT_EQ(size, 0u) << name;
  };
  auto sealDataMissing = [](IKeyOperator& op, const std::string& name) {
    uint32_t size = 5;
    EXPECT_EQ(op.GetSealData(0, nullptr, &size), kNoSealData) << name;
    EXPECT_EQ(size, 0u) << name;
    ASSERT_EQ(op.Login(0, kPin, nullptr), kOk) << name;
    unsigned char out[8192];
    uint32_t outSize = sizeof out;
    char error[64] = {};
    int errorSize = sizeof error;
    EXPECT_EQ(op.SignSm2(0, "d", 1, "", out, &outSize, error, &errorSize), kNoSealData) << name;
    EXPECT_STREQ(error, "no electronic seal on this slot") << name;
  };
  auto sealPictureCorrupt = [](IKeyOperator& op, const std::string& name) {
    SealPictureRecord record{};
    EXPECT_EQ(op.GetSealPicture(0, &record), -static_cast<int>(kSlotCorrupt)) << name;
    EXPECT_STREQ(record.sealName, "") << name;
  };
  auto keyInfoCorrupt = [](IKeyOperator& op, const std::string& name) {
    char buffer[256];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(op.GetKeyInfo(0, buffer, &size), kSlotCorrupt) << name;
  };
  // Certificates are handed over as stored; a damaged one does not decode at the caller's end.
  auto encCertGone = [](IKeyOperator& op, const std::string& name) {
    const std::u16string text = op.GetEncCert(0);
    CVEMO_CertParser* parser = text.empty() ? nullptr : DecodeCert(text.c_str());
    EXPECT_EQ(parser, nullptr) << name;
    if (parser != nullptr) ReleaseCertParser(parser);
    EXPECT_EQ(op.Login(0, kPin, nullptr), kOk) << name << ": the signing side does not need it";
  };
  auto certGoneCheck = [loginRefused](IKeyOperator& op, const std::string& name) {
    const std::u16string text = op.GetCert(0);
    CVEMO_CertParser* parser = text.empty() ? nullptr : DecodeCert(text.c_str());
    EXPECT_EQ(parser, nullptr) << name;
    if (parser != nullptr) ReleaseCertParser(parser);
    loginRefused(op, name);
  };
  const Case cases[] = {
      {"certificate missing", "ec", kCertFile, Damage::kMissing, certGoneCheck},
      {"certificate empty", "ec", kCertFile, Damage::kEmpty, certGoneCheck},
      {"certificate garbage", "ec", kCertFile, Damage::kGarbage, certGoneCheck},
      {"certificate oversized", "ec", kCertFile, Damage::kOversized, certGoneCheck},
      {"certificate is a folder", "ec", kCertFile, Damage::kFolder, certGoneCheck},
      {"certificate is a named pipe", "ec", kCertFile, Damage::kPipe, certGoneCheck},
      {"key missing", "rsa", kKeyFile, Damage::kMissing, loginRefused},
      {"key empty", "rsa", kKeyFile, Damage::kEmpty, loginRefused},
      {"key truncated", "rsa", kKeyFile, Damage::kTruncated, loginRefused},
      {"key garbage", "rsa", kKeyFile, Damage::kGarbage, loginRefused},
      {"key oversized", "rsa", kKeyFile, Damage::kOversized, loginRefused},
      {"key is a named pipe", "rsa", kKeyFile, Damage::kPipe, loginRefused},
      {"key of another slot", "ec", kKeyFile, Damage::kOtherSlots, loginRefused},
      {"encryption certificate missing", "ec", kEncCertFile, Damage::kMissing, encCertGone},
      {"encryption certificate garbage", "ec", kEncCertFile, Damage::kGarbage, encCertGone},
      {"key information missing", "ec", kKeyInfoFile, Damage::kMissing, keyInfoCorrupt},
      {"key information oversized", "ec", kKeyInfoFile, Damage::kOversized, keyInfoCorrupt},
      {"key information is a folder", "ec", kKeyInfoFile, Damage::kFolder, keyInfoCorrupt},
      {"electronic seal missing", "sm2", kSealDerFile, Damage::kMissing, sealDataMissing},
      {"electronic seal oversized", "sm2", kSealDerFile, Damage::kOversized, sealDataDamaged},
      {"seal texts garbage", "rsa", kSealJsonFile, Damage::kGarbage, sealPictureCorrupt},
      {"seal texts oversized", "rsa", kSealJsonFile, Damage::kOversized, sealPictureCorrupt},
      {"seal texts truncated", "rsa", kSealJsonFile, Damage::kTruncated, sealPictureCorrupt},
      {"seal picture missing", "rsa", kSealPictureFile, Damage::kMissing, sealPictureCorrupt},
      {"seal picture oversized", "rsa", kSealPictureFile, Damage::kOversized, sealPictureCorrupt},
      {"seal picture is a named pipe", "rsa", kSealPictureFile, Damage::kPipe, sealPictureCorrupt},
  };
  // Slots are made once and copied for each case; making RSA keys is slow.
  testing::TempDir templates;
  const std::map<std::string, std::string> made = {
      {"ec", testing::AddSlot(templates.path(), testing::QuickSlot("ec"))},
      {"rsa", testing::AddSlot(templates.path(), testing::QuickSlot("rsa"))},
      {"sm2", testing::AddSlot(templates.path(), testing::QuickSlot("sm2"))},
      {"other", testing::AddSlot(templates.path(), testing::QuickSlot("ec"))},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const std::string slot = dir.file("slot0");
    fs::copy(made.at(c.algorithm), slot, fs::copy_options::recursive);
    Apply(c.damage, JoinPath(slot, c.file), JoinPath(made.at("other"), c.file));
    auto op = MakeSoftKeyOperator(dir.path());
    EXPECT_EQ(op->GetCertCount(0), 1) << c.name;
    c.check(*op, c.name);
    EXPECT_EQ(ReadRetryCounter(slot).left, 3) << c.name << ": no try spent";
    EXPECT_TRUE(LeftoverTemporaries(dir.path()).empty()) << c.name;
  }
}

// When the lowered retry counter cannot be written the PIN is not checked at all: the login
// fails with the I/O code, the counter on disk is as before and no temporary file is left.
TEST(KeyDeviceFaults, UnwritableCounterRefusesTheLoginUnchecked) {
  struct Case {
    const char* name;
    bool needsPermissions;  // root ignores permission bits
    std::function<void(const std::string& slot)> breakIt;
    std::function<void(const std::string& slot)> mendIt;
    bool underFullDisk;
  };
  const Case cases[] = {
      {"disk full", false, [](const std::string&) {}, [](const std::string&) {}, true},
      {"a folder in the way of the lock file", false,
       [](const std::string& slot) {
         ::unlink(JoinPath(slot, kLockFile).c_str());
         ASSERT_EQ(::mkdir(JoinPath(slot, kLockFile).c_str(), 0700), 0);
       },
       [](const std::string& slot) { ::rmdir(JoinPath(slot, kLockFile).c_str()); }, false},
      {"read-only slot folder", true,
       [](const std::string& slot) {
         ::unlink(JoinPath(slot, kLockFile).c_str());
         ::chmod(slot.c_str(), 0500);
       },
       [](const std::string& slot) { ::chmod(slot.c_str(), 0700); }, false},
  };
  testing::TempDir dir;
  const std::string slot = testing::AddSlot(dir.path(), testing::QuickSlot("ec"));
  auto op = MakeSoftKeyOperator(dir.path());
  for (const Case& c : cases) {
    if (c.needsPermissions && ::geteuid() == 0) {
      std::printf("[ SKIPPED  ] %s: root ignores permission bits\n", c.name);
      continue;
    }
    const Bytes before = testing::ReadAll(JoinPath(slot, kRetriesFile));
    c.breakIt(slot);
    int status = 0, left = 99;
    if (c.underFullDisk) {
      NoRoomToWrite full;
      status = op->Login(0, kPin, &left);
    } else {
      status = op->Login(0, kPin, &left);
    }
    c.mendIt(slot);
    EXPECT_EQ(status, kIoError) << c.name;
    EXPECT_EQ(left, -1) << c.name;
    EXPECT_EQ(testing::ReadAll(JoinPath(slot, kRetriesFile)), before) << c.name << ": counter as before";
    EXPECT_TRUE(LeftoverTemporaries(dir.path()).empty()) << c.name;
    unsigned char out[4096];
    uint32_t size = sizeof out;
    EXPECT_EQ(op->Sign(0, "d", 1, 1, out, &size), kNotLoggedIn) << c.name << ": no session from a failed login";
    EXPECT_EQ(op->Login(0, kPin, &left), kOk) << c.name << ": works again once mended";
  }
}

// A slot that cannot be written completely never appears on the device.
TEST(KeyDeviceFaults, SlotCreationThatCannotWriteLeavesNoHalfSlot) {
  testing::TempDir dir;
  testing::WriteText(dir.file("file"), "a file where the device folder should be");
  ProvisionResult inTheWay = CreateSlot(dir.file("file"), testing::QuickSlot("ec"));
  EXPECT_FALSE(inTheWay.ok) << "device folder is a file";
  EXPECT_NE(inTheWay.message.find("cannot create folder"), std::string::npos) << inTheWay.message;

  const std::string device = dir.file("device");
  ASSERT_EQ(::mkdir(device.c_str(), 0700), 0);
  ProvisionResult full;
  {
    NoRoomToWrite noRoom;
    full = CreateSlot(device, testing::QuickSlot("ec"));
  }
  EXPECT_FALSE(full.ok) << "disk full";
  EXPECT_FALSE(full.message.empty());
  EXPECT_EQ(MakeSoftKeyOperator(device)->GetCertCount(0), 0) << "disk full";
  EXPECT_TRUE(LeftoverTemporaries(device).empty()) << "disk full";
  EXPECT_EQ(ListSlotDirs(device).size(), 0u);

  if (::geteuid() != 0) {
    ::chmod(device.c_str(), 0500);
    ProvisionResult readOnly = CreateSlot(device, testing::QuickSlot("ec"));
    ::chmod(device.c_str(), 0700);
    EXPECT_FALSE(readOnly.ok) << "read-only device folder";
    EXPECT_EQ(ListSlotDirs(device).size(), 0u) << "read-only device folder";
  }
  EXPECT_TRUE(CreateSlot(device, testing::QuickSlot("ec")).ok) << "room again";
}

// The key device is pulled out after the certificates were listed and the PIN checked: every
// later operation says there is no such slot.
TEST(KeyDeviceFaults, DeviceRemovedBetweenListingAndSigning) {
  for (const char* algorithm : {"ec", "sm2"}) {
    const std::string name = algorithm;
    testing::TempDir dir;
    const std::string device = dir.file("ukey");
    testing::AddSlot(device, testing::QuickSlot(algorithm));
    auto op = MakeSoftKeyOperator(device);
    ASSERT_EQ(op->GetCertCount(0), 1) << name;
    ASSERT_FALSE(op->GetCert(0).empty()) << name;
    ASSERT_EQ(op->Login(0, kPin, nullptr), kOk) << name;

    fs::remove_all(device);

    unsigned char out[8192];
    uint32_t size = sizeof out;
    char error[64] = {};
    int errorSize = sizeof error;
    if (name == "sm2") {
      EXPECT_EQ(op->SignSm2(0, "d", 1, "", out, &size, error, &errorSize), kNoSuchSlot) << name;
      EXPECT_STREQ(error, "slot unreadable") << name;
    } else {
      EXPECT_EQ(op->Sign(0, "d", 1, 1, out, &size), kNoSuchSlot) << name;
    }
    EXPECT_EQ(size, sizeof out) << name << ": nothing written out";
    EXPECT_EQ(op->GetCertCount(0), 0) << name;
    EXPECT_TRUE(op->GetCert(0).empty()) << name;
    uint32_t sealSize = 0;
    EXPECT_EQ(op->GetSealData(0, nullptr, &sealSize), kNoSuchSlot) << name;
    SealPictureRecord record{};
    EXPECT_EQ(op->GetSealPicture(0, &record), -static_cast<int>(kNoSuchSlot)) << name;
    char info[64];
    uint32_t infoSize = sizeof info;
    EXPECT_EQ(op->GetKeyInfo(0, info, &infoSize), kNoSuchSlot) << name;
    int left = 99;
    EXPECT_EQ(op->Login(0, kPin, &left), kNoSuchSlot) << name;
    EXPECT_EQ(left, -1) << name;
    EXPECT_EQ(op->GetKeyTime(), 0) << name;
    EXPECT_FALSE(fs::exists(device)) << name << ": nothing recreated";
  }
}

// The slot folder is still there but emptied while the session runs.
TEST(KeyDeviceFaults, SlotEmptiedAfterLoginRefusesToSign) {
  testing::TempDir dir;
  const std::string slot = testing::AddSlot(dir.path(), testing::QuickSlot("ec"));
  auto op = MakeSoftKeyOperator(dir.path());
  ASSERT_EQ(op->Login(0, kPin, nullptr), kOk);
  for (const auto& entry : fs::directory_iterator(slot)) fs::remove(entry.path());
  unsigned char out[4096];
  uint32_t size = sizeof out;
  EXPECT_EQ(op->Sign(0, "d", 1, 1, out, &size), kSlotCorrupt);
  EXPECT_EQ(op->GetCertCount(0), 1) << "the empty folder is still a slot";
  EXPECT_TRUE(op->GetCert(0).empty());
}

}  // namespace
}  // namespace softkey
