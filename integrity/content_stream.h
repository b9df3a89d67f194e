#pragma once
// ContentStream: the narrow text into which the content rules write protected entities.
//
// Values follow one another with nothing between them. Numbers use the fixed texts of
// integrity/content_number.h; entity texts are converted to the ANSI code page setting
// (platform/os/codepage.h), the same at signing and verification. A stream lives for one
// signing or one verification and is owned by its caller.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/db/entity.h"
#include "host/db/geometry.h"
#include "host/db/tag.h"
#include "integrity/content_decimal.h"
#include "integrity/content_number.h"

namespace integrity {

class ContentStream {
 public:
  void Double(double value) { staged_ = static_cast<std::size_t>(WriteContentDouble(Room(), value) - stage_); }
  void Integer(std::int64_t value) {
    char* at = Room();
    at = value >= 0 && value <= 0xFFFFFFFF ? content_decimal::WriteSmallInteger(at, static_cast<std::uint32_t>(value))
                                          : WriteContentInteger(at, value);
    staged_ = static_cast<std::size_t>(at - stage_);
  }
  void Xyz(const AcGeVector3d& p) {
    Double(p.x);
    Double(p.y);
    Double(p.z);
  }
  void Xy(double x, double y) {
    Double(x);
    Double(y);
  }
  // A number as an entity stores it: the same text as Double(value.value()), taken from the
  // stored digits where that is sure to give the same bytes.
  void Real(const cadhost::TagReal& value) {
    if (value.present) {
      if (const char* end = content_decimal::WriteCommonDecimal(Room(), value.text)) {
        staged_ = static_cast<std::size_t>(end - stage_);
        return;
      }
    } else if (value.fallback == 0 || value.fallback == 1) {
      // A value the entity does not store stands at its default; the defaults of most
      // values (thickness 0, normal (0, 0, 1)) are 0 or 1, whose texts are one digit. The
      // sign of a negative zero default is kept by the general path.
      if (!std::signbit(value.fallback)) {
        char* at = Room();
        *at = value.fallback == 0 ? '0' : '1';
        staged_ = static_cast<std::size_t>(at + 1 - stage_);
        return;
      }
    }
    RealByValue(value);
  }
  void Xyz(const cadhost::TagPoint& p) {
    Real(p.x);
    Real(p.y);
    Real(p.z);
  }
  void Xy(const cadhost::TagPoint& p) {
    Real(p.x);
    Real(p.y);
  }
  // An entity text in the ANSI code page. A zero unit inside the text is left out: the
  // content text ends at the first zero byte, so one inside a text would leave everything
  // after it unprotected.
  void Text(std::u16string_view wide);
  // An entity text as the drawing stores it: the same bytes as Text(text.decoded()). When
  // the code page holds ASCII as itself, texts without escapes are converted from their
  // stored bytes (ASCII as it is, UTF-8 character by character), without decoding them.
  void Text(const AcDbStoredText& text);
  // Plain narrow characters ("M", "empty").
  void Raw(std::string_view bytes) {
    Flush();
    bytes_.append(bytes);
  }
  // The zero byte that ends the content text.
  void Terminate() {
    Flush();
    bytes_.push_back('\0');
  }

  // Everything written, terminator included.
  const std::string& Bytes() const {
    Flush();
    return bytes_;
  }
  // The content text: the bytes up to (not including) the first zero byte.
  std::string_view ContentText() const;
  // The content text, moved out of the stream (which is empty afterwards).
  std::string TakeContentText();
  bool Empty() const { return staged_ == 0 && bytes_.empty(); }
  void Reserve(std::size_t n) { bytes_.reserve(n); }

 private:
  // Numbers are laid out in a small buffer and moved into bytes_ a few entities at a time:
  // one append per block rather than one per number. Everything that reads bytes_ or writes
  // it directly flushes the buffer first.
  static constexpr std::size_t kStage = 1024;
  char* Room() {
    if (kStage - staged_ < kContentNumberRoom) Flush();
    return stage_ + staged_;
  }
  // Out of line, so that the per-number paths above stay small enough to be inlined.
  void Flush() const;
  void RealByValue(const cadhost::TagReal& value);
  mutable std::string bytes_;
  mutable std::size_t staged_ = 0;
  mutable char stage_[kStage];
  // True when the ANSI code page writes ASCII characters as themselves, so that ASCII
  // texts need no conversion. Decided when the stream is made: the setting belongs to the
  // process and a stream lives for one signing or verification.
  bool asciiIsAnsi_ = AsciiIsAnsi();
  static bool AsciiIsAnsi();
  // The code pages above also hold every character in bytes of its own, whatever comes
  // before or after it (no shift states), so a text is the characters' bytes one after the
  // other. The bytes of the non-ASCII characters met so far are kept here, so that each
  // character is converted once per stream rather than once per text.
  struct Converted {
    char16_t unit = 0;
    std::uint8_t size = 0;
    char bytes[6] = {};
  };
  static constexpr std::size_t kConverted = 256;
  std::unique_ptr<Converted[]> converted_;
  // The converted_ entry for a non-ASCII unit outside the surrogates, filled on first use;
  // null when the converter gives no answer that is one character's bytes.
  const Converted* ConvertedFor(char16_t unit);
  // Appends the ANSI bytes of `wide`, one character at a time through converted_; false
  // (and nothing appended) for a text with surrogates, which goes through the converter.
  bool AppendByCharacter(std::u16string_view wide);
  // Stages the ANSI bytes of a stored text read straight from its bytes: ASCII as it is,
  // and, when `utf8`, well-formed UTF-8 sequences of characters below U+10000 through
  // converted_. False (and nothing staged) for anything else (an escape the decoder would
  // resolve, other bytes, a text longer than the stage holds), which the caller decodes.
  bool StageStoredText(std::string_view stored, bool utf8);
};

}  // namespace integrity
