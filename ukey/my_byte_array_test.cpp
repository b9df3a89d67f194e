/*
 * Checks MyByteArray's growth rule and the cases where an append does nothing. It also checks the
 * sticky failure state, including the code, file and line that each later use reports. Finally it
 * checks that the libcurl write callback turns every failure into a return of zero.
 */
#include "ukey/my_byte_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

// The helper reads through getData and getSize, so it throws once the array has failed.
std::string Contents(MyByteArray& array) {
  return std::string(reinterpret_cast<const char*>(array.getData()), array.getSize());
}

TEST(MyByteArray, GrowsToSizePlusCountPlusTen) {
  struct Step {
    const char* name;
    const char* bytes;
    uint32_t expectedCapacity;
  };
  // Hint 100: the first append still allocates, and only what is needed plus ten.
  MyByteArray array(100);
  // The hint only sets the capacity; no block exists yet.
  EXPECT_EQ(array.getData(), nullptr);
  // Worked sizes: the first append needs 0+5+10 = 15. The second brings the size to 10, which
  // still fits in 15. The third would bring it to 16, which does not fit, so the block grows to
  // 10+6+10 = 26.
  const Step steps[] = {
      {"first append of 5 allocates 15", "hello", 15},
      {"fits in the slack, no growth", "12345", 15},
      {"overflowing append regrows to 10+6+10", "abcdef", 26},
  };
  std::string expected;
  for (const auto& step : steps) {
    array.append(step.bytes, std::strlen(step.bytes));
    expected += step.bytes;
    EXPECT_EQ(array.capacity(), step.expectedCapacity) << step.name;
    EXPECT_EQ(Contents(array), expected) << step.name;
  }
}

TEST(MyByteArray, NullOrEmptyAppendDoesNothing) {
  MyByteArray array(4);
  array.append(nullptr, 10);
  array.append("x", 0);
  EXPECT_EQ(array.getSize(), 0u);
  EXPECT_EQ(array.getData(), nullptr);
  // The capacity stays at the hint because neither call reaches the growth branch.
  EXPECT_EQ(array.capacity(), 4u);
}

TEST(MyByteArray, FailedGrowthThrowsThenEveryUseThrows) {
  MyByteArray array(0);
  array.append("abc", 3);
  const char byte = 'x';
  // A total beyond 32 bits cannot be held; the bytes are never read because growth fails first.
  const size_t huge = std::numeric_limits<uint32_t>::max();
  struct Check {
    const char* name;
    int32_t line;
    void (*use)(MyByteArray&, const char*, size_t);
  } checks[] = {
      {"append that fails to grow", 244, [](MyByteArray& a, const char* b, size_t n) { a.append(b, n); }},
      {"getSize after failure", 120, [](MyByteArray& a, const char*, size_t) { (void)a.getSize(); }},
      {"getData after failure", 167, [](MyByteArray& a, const char*, size_t) { (void)a.getData(); }},
      {"append after failure", 233, [](MyByteArray& a, const char* b, size_t) { a.append(b, 1); }},
  };
  // Order matters: only the first entry causes the failure, and the other three depend on the
  // array already being failed. Each expected line must match the constants in my_byte_array.cpp.
  for (const auto& check : checks) {
    try {
      check.use(array, &byte, huge);
      // This is reached only when the call returned without throwing.
      ADD_FAILURE() << check.name << ": no exception";
    } catch (const CMYException& e) {
      EXPECT_EQ(e.code(), 1) << check.name;
      EXPECT_EQ(e.file(), "ukey\\MyByteArray") << check.name;
      EXPECT_EQ(e.line(), check.line) << check.name;
      EXPECT_STREQ(e.what(), "CMWException, error code strings to be implemented") << check.name;
    }
  }
  EXPECT_TRUE(array.failed());
}

TEST(MyByteArray, ExceptionIsCatchableAsStdException) {
  MyByteArray array(0);
  const char byte = 0;
  // One byte with a count of 2^32-1 is rejected by the 32-bit check before memcpy could read past
  // it.
  EXPECT_THROW(array.append(&byte, std::numeric_limits<uint32_t>::max()), std::exception);
}

TEST(MyByteArrayWriteCallback, AppendsChunksAndReportsFailureAsZero) {
  MyByteArray array(0);
  char chunk1[] = "abc";
  char chunk2[] = "defgh";
  EXPECT_EQ(MyByteArrayWriteCallback(chunk1, 1, 3, &array), 3u);
  EXPECT_EQ(MyByteArrayWriteCallback(chunk2, 5, 1, &array), 5u);
  EXPECT_EQ(Contents(array), "abcdefgh");

  // size * items overflowing, and an append that cannot grow, both answer 0 without throwing.
  EXPECT_EQ(MyByteArrayWriteCallback(chunk1, std::numeric_limits<size_t>::max(), 2, &array), 0u);
  // 8 + (2^32-1) + 10 cannot grow, so append throws, the callback catches it and returns 0, and
  // the array is left failed.
  EXPECT_EQ(MyByteArrayWriteCallback(chunk1, 1, std::numeric_limits<uint32_t>::max(), &array), 0u);
  // The failed state outlasts the callback, as the transport relies on.
  EXPECT_THROW(array.getSize(), CMYException);
  // A null target is rejected before anything else is checked.
  EXPECT_EQ(MyByteArrayWriteCallback(chunk1, 1, 3, nullptr), 0u);
}

}  // namespace
