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

void ContentStream::Flush() const {
  bytes_.append(stage_, staged_);
  staged_ = 0;
}

void ContentStream::RealByValue(const cadhost::TagReal& value) {
  if (value.present)
    if (const char* end = WriteContentDecimal(Room(), value.text)) {
      staged_ = static_cast<std::size_t>(end - stage_);
      return;
    }
  Double(value.value());
}

bool ContentStream::AppendByCharacter(std::u16string_view wide) {
  for (char16_t unit : wide)
    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
  if (!converted_) converted_ = std::make_unique<Converted[]>(kConverted);
  const std::size_t start = bytes_.size();
  for (char16_t unit : wide) {
    if (unit == 0) continue;  // left out, as below
    if (unit < 0x80) {
      bytes_.push_back(static_cast<char>(unit));
      continue;
    }
    Converted& slot = converted_[unit % kConverted];
    if (slot.unit != unit || slot.size == 0) {
      // The converter's answer for the character alone: its bytes, or the default character
      // when the code page cannot hold it, as within a longer text.
      const std::string bytes = platform::WideToAnsi(std::u16string_view(&unit, 1));
      if (bytes.empty() || bytes.size() > sizeof slot.bytes) {
        // No converter, or an answer unlike a character's: the whole text goes through it.
        bytes_.resize(start);
        return false;
      }
      slot.unit = unit;
      slot.size = static_cast<std::uint8_t>(bytes.size());
      std::memcpy(slot.bytes, bytes.data(), bytes.size());
    }
    bytes_.append(slot.bytes, slot.size);
  }
  return true;
}

void ContentStream::Text(std::u16string_view wide) {
  Flush();
  if (asciiIsAnsi_ && AppendByCharacter(wide)) return;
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
