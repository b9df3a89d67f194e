#include "integrity/content_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/os/codepage.h"

namespace integrity {

bool ContentStream::AsciiIsAnsi() {
  // Code pages that hold ASCII unchanged in one byte each; others (Shift-JIS writes the
  // backslash as a yen sign in some tables) always go through the converter.
  static const char* const kAsciiSupersets[] = {"GBK", "CP936", "GB18030", "GB2312", "BIG5", "CP950", "CP949",
                                                "CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1255",
                                                "CP1256", "CP1257", "CP1258", "UTF-8"};
  const std::string page = platform::AnsiCodePage();
  for (const char* known : kAsciiSupersets)
    if (page == known) return true;
  return false;
}

void ContentStream::Text(std::u16string_view wide) {
  Flush();
  if (asciiIsAnsi_) {
    bool ascii = true;
    for (char16_t unit : wide) ascii = ascii && unit > 0 && unit < 0x80;
    if (ascii) {
      const std::size_t at = bytes_.size();
      bytes_.resize(at + wide.size());
      for (std::size_t i = 0; i < wide.size(); ++i) bytes_[at + i] = static_cast<char>(wide[i]);
      return;
    }
  }
  if (wide.find(u'\0') == std::u16string_view::npos) {
    bytes_ += platform::WideToAnsi(wide);
    return;
  }
  std::u16string cleaned(wide);
  cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), u'\0'), cleaned.end());
  bytes_ += platform::WideToAnsi(cleaned);
}

std::string_view ContentStream::ContentText() const {
  Flush();
  const void* zero = std::memchr(bytes_.data(), 0, bytes_.size());
  std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes_.data()) : bytes_.size();
  return std::string_view(bytes_.data(), length);
}

}  // namespace integrity

namespace integrity {

std::string ContentStream::TakeContentText() {
  Flush();
  bytes_.resize(ContentText().size());
  std::string text = std::move(bytes_);
  bytes_.clear();
  return text;
}

}  // namespace integrity
