// FileText: the bytes of a drawing file as read, owned by the database for as long as it
// holds objects whose tags point into them (until the next read or the database's end).
//
// A drawing carrying many seals is tens of megabytes, most of it seal records. Such a text
// gets memory mapped for it alone with every page made at once (MAP_POPULATE) and is not
// zero-filled before the file is read into it: a zero-filled string took a page fault for
// every 4 KiB and wrote the whole text twice, which made up most of the time spent reading
// such a file. Transparent huge pages were faster still on average, but stalled now and
// then for tens or hundreds of milliseconds while the kernel compacted memory for them, so
// they are not asked for. Small texts (and texts made in memory) live in a plain string.
// The bytes never change once filled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cadhost {

class FileText {
 public:
  FileText() = default;
  // A text made in memory (the empty drawing, tests).
  FileText(std::string text) : owned_(std::move(text)) {}  // NOLINT: implicit on purpose
  FileText(FileText&& other) noexcept;
  FileText& operator=(FileText&& other) noexcept;
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText();

  // Drops the current text and returns room for `size` bytes, for the caller to fill
  // before anything reads the text; nullptr when that much memory cannot be had.
  char* allocate(std::size_t size);

  std::string_view view() const { return mapped_ ? std::string_view(mapped_, size_) : std::string_view(owned_); }
  std::size_t size() const { return view().size(); }
  void clear();

 private:
  void release();
  std::string owned_;
  char* mapped_ = nullptr;  // the mapped memory, when the text lives there
  std::size_t size_ = 0;    // bytes of text in mapped_
  std::size_t mappedBytes_ = 0;
};

}  // namespace cadhost
