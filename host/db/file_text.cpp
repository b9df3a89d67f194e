/*
 * Holds a drawing's bytes either in a private anonymous mapping or in an owned string, and view()
 * reads whichever holds them. allocate() drops the old text and then picks the storage by size.
 * Moves hand the mapping over and leave the source empty, and release() unmaps.
 */
#include "host/db/file_text.h"

#include <sys/mman.h>

#include <new>
#include <stdexcept>
#include <utility>

namespace cadhost {

namespace {
// Below this a plain allocation costs less than a mapping of its own.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;
}  // namespace

FileText::FileText(FileText&& other) noexcept
    : owned_(std::move(other.owned_)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)) {
  // A moved-from string is only valid, not empty, so it is cleared to make the source's view()
  // empty.
  other.owned_.clear();
}

FileText& FileText::operator=(FileText&& other) noexcept {
  if (this != &other) {
    // Unmaps this object's own mapping first; overwriting mapped_ would otherwise leak it.
    release();
    owned_ = std::move(other.owned_);
    other.owned_.clear();
    mapped_ = std::exchange(other.mapped_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mappedBytes_ = std::exchange(other.mappedBytes_, 0);
  }
  return *this;
}

FileText::~FileText() { release(); }

void FileText::release() {
  if (mapped_) munmap(mapped_, mappedBytes_);
  mapped_ = nullptr;
  size_ = mappedBytes_ = 0;
}

void FileText::clear() {
  release();
  owned_.clear();
  // Also gives back the string's capacity, not only its length.
  owned_.shrink_to_fit();
}

char* FileText::allocate(std::size_t size) {
  clear();
  // 4194304 bytes (4 MiB) or more are mapped, one byte less goes to the string; a failed mmap also
  // falls through to the string.
  if (size >= kMapFrom) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p != MAP_FAILED) {
      mapped_ = static_cast<char*>(p);
      size_ = mappedBytes_ = size;
      return mapped_;
    }
  }
  // resize zero-fills; a size beyond max_size throws length_error, and both failures answer
  // nullptr.
  try {
    owned_.resize(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    return nullptr;
  }
  return owned_.data();
}

}  // namespace cadhost
