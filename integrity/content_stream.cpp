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

const ContentStream::Converted* ContentStream::ConvertedFor(char16_t unit) {
  if (!converted_) converted_ = std::make_unique<Converted[]>(kConverted);
  Converted& slot = converted_[unit % kConverted];
  if (slot.unit != unit || slot.size == 0) {
    // The converter's answer for the character alone: its bytes, or the default character
    // when the code page cannot hold it, as within a longer text.
    const std::string bytes = platform::WideToAnsi(std::u16string_view(&unit, 1));
    if (bytes.empty() || bytes.size() > sizeof slot.bytes) return nullptr;
    slot.unit = unit;
    slot.size = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(slot.bytes, bytes.data(), bytes.size());
  }
  return &slot;
}

bool ContentStream::AppendByCharacter(std::u16string_view wide) {
  for (char16_t unit : wide)
    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
  const std::size_t start = bytes_.size();
  for (char16_t unit : wide) {
    if (unit == 0) continue;  // left out, as below
    if (unit < 0x80) {
      bytes_.push_back(static_cast<char>(unit));
      continue;
    }
    const Converted* slot = ConvertedFor(unit);
    if (slot == nullptr) {
      // No converter, or an answer unlike a character's: the whole text goes through it.
      bytes_.resize(start);
      return false;
    }
    bytes_.append(slot->bytes, slot->size);
  }
  return true;
}

bool ContentStream::StageStoredText(std::string_view stored, bool utf8) {
  // Each stored byte gives at most three bytes here: ASCII one, a sequence of two or three
  // bytes one character of at most six.
  const std::size_t most = 3 * stored.size();
  if (most > kStage) return false;
  if (kStage - staged_ < most) Flush();
  char* out = stage_ + staged_;
  const auto* p = reinterpret_cast<const unsigned char*>(stored.data());
  const auto* const end = p + stored.size();
  while (p != end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      // The decoder resolves "\U+XXXX" escapes; a text with a backslash before U or u is
      // left to it, escape or not.
      if (b == '\\' && end - p > 1 && (p[1] == 'U' || p[1] == 'u')) return false;
      if (b != 0) *out++ = static_cast<char>(b);  // zero units are left out, as in Text()
      ++p;
      continue;
    }
    if (!utf8) return false;
    // Exactly the sequences the UTF-8 reader turns into one unit below U+10000: no overlong
    // forms, no surrogates; four-byte and broken sequences go the long way.
    char16_t unit = 0;
    if ((b & 0xE0) == 0xC0) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      unit = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
      if (unit < 0x80) return false;
      p += 2;
    } else if ((b & 0xF0) == 0xE0) {
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
      unit = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF)) return false;
      p += 3;
    } else {
      return false;
    }
    const Converted* slot = ConvertedFor(unit);
    if (slot == nullptr) return false;
    std::memcpy(out, slot->bytes, sizeof slot->bytes);
    out += slot->size;
  }
  staged_ = static_cast<std::size_t>(out - stage_);
  return true;
}

void ContentStream::Text(const AcDbStoredText& text) {
  if (asciiIsAnsi_ && StageStoredText(text.bytes(), text.isUtf8())) return;
  if (asciiIsAnsi_ && text.isPlainAscii()) {
    Flush();
    bytes_.append(text.bytes());
    return;
  }
  Text(text.decoded());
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
