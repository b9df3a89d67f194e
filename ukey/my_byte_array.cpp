#include "ukey/my_byte_array.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The source name and line numbers below are part of what the exception reports; callers
// and logs identify the failing operation by them.
constexpr const char* kSourceName = "ukey\\MyByteArray";
constexpr int32_t kLineGetSize = 120;
constexpr int32_t kLineGetData = 167;
constexpr int32_t kLineAppend = 233;
constexpr int32_t kLineGrow = 244;
constexpr int32_t kCodeFailed = 1;

}  // namespace

MyByteArray::MyByteArray(uint32_t capacityHint) : capacity_(capacityHint) {}

MyByteArray::~MyByteArray() { release(); }

void MyByteArray::CheckUsable(int32_t line) const {
  if (failed_) throw CMYException(kCodeFailed, kSourceName, line);
}

uint32_t MyByteArray::getSize() const {
  CheckUsable(kLineGetSize);
  return size_;
}

const uint8_t* MyByteArray::getData() const {
  CheckUsable(kLineGetData);
  return data_;
}

uint8_t* MyByteArray::getData() {
  CheckUsable(kLineGetData);
  return data_;
}

void MyByteArray::append(const void* bytes, size_t count) {
  CheckUsable(kLineAppend);
  if (bytes == nullptr || count == 0) return;
  if (data_ == nullptr || size_ + static_cast<uint64_t>(count) > capacity_) {
    // The size is a 32-bit field; a total it cannot hold is treated like a failed growth
    // rather than wrapping around and overrunning the block.
    const uint64_t wanted = static_cast<uint64_t>(size_) + count + 10;
    void* grown = wanted <= std::numeric_limits<uint32_t>::max() ? std::realloc(data_, wanted) : nullptr;
    if (grown == nullptr) {
      failed_ = true;
      throw CMYException(kCodeFailed, kSourceName, kLineGrow);
    }
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = static_cast<uint32_t>(wanted);
  }
  std::memcpy(data_ + size_, bytes, count);
  size_ += static_cast<uint32_t>(count);
}

void MyByteArray::release() {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
}

size_t MyByteArrayWriteCallback(char* bytes, size_t size, size_t items, void* array) {
  if (array == nullptr) return 0;
  if (size != 0 && items > std::numeric_limits<size_t>::max() / size) return 0;
  const size_t count = size * items;
  try {
    static_cast<MyByteArray*>(array)->append(bytes, count);
  } catch (const std::exception&) {
    return 0;
  }
  return count;
}
