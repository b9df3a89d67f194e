/*
 * Tests of the retry counters through the key operator and the pin_guard functions directly. Each
 * fixture slot is made with three user tries, so a wrong PIN leaves 2. Tests lower counters by
 * writing them with WriteRetryCounter or by writing raw text into the counter files. One test
 * forks and kills a login midway to show that the spent try stays on disk.
 */
#include "platform/softkey/pin_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/softkey/device.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/soft_key_operator.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"

namespace softkey {
namespace {

using testing::kAdminPin;
using testing::kPin;

class PinGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SlotOptions o = testing::QuickSlot("ec");
    o.sealName.clear();
    slot_ = testing::AddSlot(dir_.path(), o);
  }
  testing::TempDir dir_;
  std::string slot_;
};

TEST_F(PinGuardTest, WrongPinsCountDownThenLockEvenForTheRightPin) {
  auto op = MakeSoftKeyOperator(dir_.path());
  // Starting at 99 shows that each call really overwrote the reported count.
  int left = 99;
  EXPECT_EQ(op->Login(0, "wrong", &left), kWrongPin);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(op->Login(0, "wrong", &left), kWrongPin);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(op->Login(0, "wrong", &left), kWrongPin);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(op->Login(0, kPin, &left), kSlotLocked) << "a locked slot refuses the right PIN";
  EXPECT_EQ(left, 0);
  EXPECT_EQ(ReadRetryCounter(slot_).left, 0) << "the lock is on disk";
}

TEST_F(PinGuardTest, RightPinRestoresTheTries) {
  auto op = MakeSoftKeyOperator(dir_.path());
  int left = 0;
  EXPECT_EQ(op->Login(0, "wrong", &left), kWrongPin);
  EXPECT_EQ(op->Login(0, kPin, &left), kOk);
  // One wrong try took the counter to 2; the right PIN puts it back to the full 3, not to 2 plus
  // one.
  EXPECT_EQ(left, 3);
  EXPECT_EQ(ReadRetryCounter(slot_).left, 3);
}

TEST_F(PinGuardTest, UnreadableCounterCountsAsLocked) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: file removed
  };
  // Each case fails ReadCounterFile differently: "-1/3" has no leading digit, "7/3\n" loses its
  // newline and then has left above max, "0/0" has max below 1, and "huge" stops after three
  // digits where no '/' follows.
  const Case cases[] = {
      {"missing", nullptr}, {"empty", ""},        {"garbage", "xyz"},     {"left above max", "7/3\n"},
      {"no max", "3/"},     {"negative", "-1/3"}, {"max zero", "0/0\n"},  {"trailing text", "3/3 extra"},
      {"huge", "99999999999999999999/3"},
  };
  auto op = MakeSoftKeyOperator(dir_.path());
  for (const Case& c : cases) {
    std::string path = slot_ + "/" + kRetriesFile;
    if (c.content == nullptr) {
      ::unlink(path.c_str());
    } else {
      testing::WriteText(path, c.content);
    }
    int left = 99;
    // A counter read as {0, 0} has no tries, so even the right PIN gets kSlotLocked and a count of
    // 0.
    EXPECT_EQ(op->Login(0, kPin, &left), kSlotLocked) << c.name;
    EXPECT_EQ(left, 0) << c.name;
  }
}

TEST_F(PinGuardTest, AdministratorPinUnlocks) {
  WriteRetryCounter(slot_, RetryCounter{0, 3});
  EXPECT_EQ(UnlockSlot(slot_, "not the admin pin"), kWrongPin);
  // A wrong administrator PIN returns before the user counter is touched, so it stays at 0.
  EXPECT_EQ(ReadRetryCounter(slot_).left, 0);
  EXPECT_EQ(UnlockSlot(slot_, kAdminPin), kOk);
  auto op = MakeSoftKeyOperator(dir_.path());
  int left = 0;
  EXPECT_EQ(op->Login(0, kPin, &left), kOk);
  // Unlocking rewrote the user counter as full, at its recorded maximum of 3.
  EXPECT_EQ(left, 3);
}

TEST_F(PinGuardTest, AdministratorPinHasItsOwnCounterAndLocksForGood) {
  EXPECT_EQ(ReadAdminRetryCounter(slot_).left, kAdminRetries) << "a new slot starts full";
  WriteRetryCounter(slot_, RetryCounter{0, 3});
  int left = 99;
  EXPECT_EQ(UnlockSlot(slot_, "wrong", &left), kWrongPin);
  EXPECT_EQ(left, kAdminRetries - 1);
  EXPECT_EQ(ReadAdminRetryCounter(slot_).left, kAdminRetries - 1) << "the attempt is spent on disk";
  EXPECT_EQ(UnlockSlot(slot_, kAdminPin, &left), kOk);
  EXPECT_EQ(left, kAdminRetries);
  EXPECT_EQ(ReadAdminRetryCounter(slot_).left, kAdminRetries) << "a right PIN gives the attempts back";

  WriteRetryCounter(slot_, RetryCounter{0, 3});
  // The right PIN just restored ten attempts, so ten wrong ones report 9 down to 0.
  for (int i = kAdminRetries - 1; i >= 0; --i) {
    EXPECT_EQ(UnlockSlot(slot_, "wrong", &left), kWrongPin);
    EXPECT_EQ(left, i);
  }
  EXPECT_EQ(UnlockSlot(slot_, kAdminPin, &left), kSlotLocked) << "even the right PIN";
  EXPECT_EQ(left, 0);
  EXPECT_EQ(ReadRetryCounter(slot_).left, 0) << "the user PIN stays locked";

  // A counter file that cannot be read counts as locked, never as full.
  testing::WriteText(slot_ + "/" + kAdminRetriesFile, "garbage");
  EXPECT_EQ(UnlockSlot(slot_, kAdminPin), kSlotLocked);
}

TEST_F(PinGuardTest, SlotMadeBeforeTheAdministratorCounterStartsItFull) {
  // Without the file, ReadAdminRetryCounter counts it as {10, 10}; the first wrong attempt writes
  // 9 into a new file.
  ASSERT_EQ(::unlink((slot_ + "/" + kAdminRetriesFile).c_str()), 0);
  WriteRetryCounter(slot_, RetryCounter{0, 3});
  int left = 0;
  EXPECT_EQ(UnlockSlot(slot_, "wrong", &left), kWrongPin);
  EXPECT_EQ(left, kAdminRetries - 1);
  EXPECT_EQ(UnlockSlot(slot_, kAdminPin), kOk);
}

TEST_F(PinGuardTest, AdministratorPinUnlocksADamagedCounterWithItsRecordedMaximum) {
  // The damaged counter reads as max 0, so UnlockSlot takes the maximum from the file recorded
  // beside it; left 3 shows it was used rather than the fallback of 5.
  testing::WriteText(slot_ + "/" + kRetriesFile, "garbage");
  EXPECT_EQ(UnlockSlot(slot_, kAdminPin), kOk);
  EXPECT_EQ(ReadRetryCounter(slot_).left, 3);
}

TEST(PinGuardNoAdmin, SlotWithoutAdministratorPinStaysLocked) {
  testing::TempDir dir;
  SlotOptions o = testing::QuickSlot("ec");
  o.adminPin.clear();
  std::string slot = testing::AddSlot(dir.path(), o);
  WriteRetryCounter(slot, RetryCounter{0, 3});
  // The verifier cannot be read, so UnlockSlot returns before it takes the lock or touches either
  // counter.
  EXPECT_EQ(UnlockSlot(slot, kAdminPin), kSlotCorrupt);
  EXPECT_EQ(ReadRetryCounter(slot).left, 0);
}

TEST_F(PinGuardTest, CorruptKeyFileSpendsNoTry) {
  testing::WriteText(slot_ + "/" + kKeyFile, "not a key");
  auto op = MakeSoftKeyOperator(dir_.path());
  int left = 99;
  EXPECT_EQ(op->Login(0, kPin, &left), kSlotCorrupt);
  // The slot is found corrupt before the counter is read, so the result keeps its default count of
  // -1 and the counter stays at 3.
  EXPECT_EQ(left, -1);
  EXPECT_EQ(ReadRetryCounter(slot_).left, 3);
}

TEST_F(PinGuardTest, IndexOutsideTheDeviceReportsMinusOne) {
  auto op = MakeSoftKeyOperator(dir_.path());
  for (int index : {-1, 1, 1000}) {
    int left = 99;
    EXPECT_EQ(op->Login(index, kPin, &left), kNoSuchSlot) << index;
    EXPECT_EQ(left, -1) << index;
  }
}

// A process killed while it checks the PIN must not get its try back: the lowered counter is
// on disk before the check starts. The slow key derivation gives the test time to kill it.
TEST(PinGuardKill, KilledLoginKeepsTheTrySpent) {
  testing::TempDir dir;
  SlotOptions o = testing::QuickSlot("ec");
  o.sealName.clear();
  std::string slot = testing::AddSlot(dir.path(), o);
  // Re-encrypt the key with a slow derivation so that the check takes about a second.
  std::string keyPath = slot + "/" + kKeyFile;
  PkeyPtr key = DecryptPrivateKey(testing::ReadAll(keyPath), kPin);
  ASSERT_TRUE(key);
  testing::WriteAll(keyPath, EncryptPrivateKey(key.get(), kPin, 3000000));
  ASSERT_EQ(ReadRetryCounter(slot).left, 3);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit ends the child without running the test framework's cleanup or static destructors.
    LoginSlot(slot, kPin);
    ::_exit(0);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls until the child has written the lowered counter, which it does before the slow
  // decryption starts.
  while (ReadRetryCounter(slot).left == 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Had the login finished first, the right PIN would have restored the count to 3 and the check
  // below would fail for the wrong reason.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the login ended before it could be killed";
  EXPECT_EQ(ReadRetryCounter(slot).left, 2);
}

}  // namespace
}  // namespace softkey
