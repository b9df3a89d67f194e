// MyByteArray: the growable byte buffer that collects HTTP reply bodies, and CMYException,
// the one exception of the system's own code.
//
// A MyByteArray owns its heap block and frees it when destroyed; it is neither copied nor
// shared. Once growing has failed the array stays failed: that append and every later
// getSize, getData or append throws CMYException (code 1). The cloud client's transport
// catches it as std::exception. Not thread-safe; one array belongs to one transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

class CMYException : public std::exception {
 public:
  CMYException(int32_t code, std::string file, int32_t line)
      : code_(code), file_(std::move(file)), line_(line) {}

  // The text is fixed; the code, file and line tell what went wrong.
  const char* what() const noexcept override { return "CMWException, error code strings to be implemented"; }

  int32_t code() const { return code_; }
  const std::string& file() const { return file_; }
  int32_t line() const { return line_; }

 private:
  int32_t code_;
  std::string file_;
  int32_t line_;
};

class MyByteArray {
 public:
  // The hint is only the first capacity; no memory is allocated before the first append.
  explicit MyByteArray(uint32_t capacityHint = 0);
  ~MyByteArray();
  MyByteArray(const MyByteArray&) = delete;
  MyByteArray& operator=(const MyByteArray&) = delete;

  uint32_t getSize() const;
  // Null until something has been appended. The pointer is valid until the next append.
  const uint8_t* getData() const;
  uint8_t* getData();
  // Appends count bytes; null bytes or a zero count do nothing. Grows to size + count + 10
  // when the bytes do not fit. A size that cannot be held in 32 bits counts as a failed growth.
  void append(const void* bytes, size_t count);
  // Frees the block; the array is then empty (the failed state stays).
  void release();

  uint32_t capacity() const { return capacity_; }
  bool failed() const { return failed_; }

 private:
  void CheckUsable(int32_t line) const;

  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  bool failed_ = false;
};

// Write callback for libcurl (CURLOPT_WRITEFUNCTION with CURLOPT_WRITEDATA = MyByteArray*):
// appends size * items bytes and returns that count. An exception must not cross libcurl's C
// frames, so a failed append is caught here and answered with 0, which makes libcurl stop the
// transfer with a write error; the array stays failed, so the transport's next getSize throws.
size_t MyByteArrayWriteCallback(char* bytes, size_t size, size_t items, void* array);
