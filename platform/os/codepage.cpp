#include "platform/os/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
// The wide side of every iconv conversion. Little-endian is spelled out so that iconv never
// writes or expects a byte-order mark; the bytes are assembled into char16_t by hand below.
constexpr const char* kWideName = "UTF-16LE";

// --- UTF-8 <-> UTF-16, exact -------------------------------------------------------------

// Decodes one UTF-8 sequence at text[i]. Returns the code point and advances i, or returns -1
// and advances i by one byte when the sequence is invalid (truncated, overlong, surrogate, or
// beyond U+10FFFF).
long DecodeUtf8At(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t length = 0;
  long cp = 0;
  long minimum = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return -1;
  }
  if (text.size() - i < length) {
    ++i;
    return -1;
  }
  for (size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += length;
  return cp;
}

void AppendUtf16(std::u16string& out, long cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}


// Reads one code point of UTF-16 at text[i]; an unpaired surrogate gives -1 (one unit consumed).
long DecodeUtf16At(std::u16string_view text, size_t& i) {
  const char16_t u = text[i++];
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    const long cp = 0x10000 + ((static_cast<long>(u) - 0xD800) << 10) + (text[i] - 0xDC00);
    ++i;
    return cp;
  }
  return -1;
}

// --- iconv converters ----------------------------------------------------------------------

// One open converter. iconv descriptors are not safe to share between threads, so each thread
// keeps its own small cache; the cache closes its descriptors when the thread ends.
struct Converter {
  std::string from;
  std::string to;
  iconv_t cd;
};

struct ConverterCache {
  std::vector<Converter> entries;
  ~ConverterCache() {
    for (auto& e : entries) iconv_close(e.cd);
  }
  // Returns an iconv descriptor reset to its initial state, or nullptr for an unknown name.
  iconv_t Get(const std::string& from, const std::string& to) {
    for (auto& e : entries) {
      if (e.from == from && e.to == to) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    }
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    // Code-page names come from settings; a long-running process sees only a handful.
    entries.push_back({from, to, cd});
    return cd;
  }
};

iconv_t ConverterFor(const std::string& from, const std::string& to) {
  thread_local ConverterCache cache;
  return cache.Get(from, to);
}

enum class Step { Done, Illegal, Incomplete };

// Runs iconv over the input until it ends or meets an illegal or incomplete sequence; `in`
// is advanced past what was converted and the output is appended to `out`.
Step Convert(iconv_t cd, std::string_view& in, std::string& out) {
  char buffer[1024];
  while (true) {
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = in.empty() ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                 : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    in.remove_prefix(in.size() - inLeft);
    if (rc != static_cast<size_t>(-1)) {
      if (in.empty()) {
        // Flush the shift state of stateful encodings; the first call above already did it
        // when the input was empty from the start.
        outPtr = buffer;
        outLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        return Step::Done;
      }
      continue;
    }
    if (error == E2BIG) continue;
    if (error == EINVAL) return Step::Incomplete;
    return Step::Illegal;
  }
}

std::string WideToBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

std::u16string BytesToWide(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

// Decodes bytes of a code page. With `lossy`, an invalid byte becomes U+FFFD and decoding
// goes on with the next byte; otherwise the first invalid byte fails the whole text.
std::optional<std::u16string> Decode(std::string_view bytes, const std::string& codePage, bool lossy) {
  iconv_t cd = ConverterFor(codePage, kWideName);
  if (cd == nullptr) return std::nullopt;
  std::string wideBytes;
  std::string_view in = bytes;
  while (true) {
    const Step step = Convert(cd, in, wideBytes);
    if (step == Step::Done) break;
    if (!lossy) return std::nullopt;
    wideBytes.push_back(static_cast<char>(kReplacement & 0xFF));
    wideBytes.push_back(static_cast<char>(kReplacement >> 8));
    if (step == Step::Incomplete) break;  // a truncated sequence at the very end
    in.remove_prefix(1);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return BytesToWide(wideBytes);
}

// Encodes into a code page. With `lossy`, a character the code page cannot hold (or an
// unpaired surrogate) becomes '?'; otherwise it fails the whole text.
std::optional<std::string> Encode(std::u16string_view text, const std::string& codePage, bool lossy) {
  iconv_t cd = ConverterFor(kWideName, codePage);
  if (cd == nullptr) return std::nullopt;
  const std::string wideBytes = WideToBytes(text);
  std::string out;
  std::string_view in = wideBytes;
  while (true) {
    const Step step = Convert(cd, in, out);
    if (step == Step::Done) break;
    if (!lossy) return std::nullopt;
    out.push_back('?');
    if (step == Step::Incomplete) break;
    // Skip one whole character: a surrogate pair is four bytes, anything else two.
    size_t skip = 2;
    if (in.size() >= 4) {
      const unsigned hi = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
      const unsigned lo = static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
      if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) skip = 4;
    }
    in.remove_prefix(std::min(skip, in.size()));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

// --- the ANSI code-page setting -------------------------------------------------------------

struct AnsiSetting {
  std::mutex mutex;
  std::string name;
  AnsiSetting() {
    const char* fromEnv = std::getenv("SEALCAD_ANSI_CODEPAGE");
    name = (fromEnv != nullptr && *fromEnv != '\0' && IsKnownCodePage(fromEnv)) ? fromEnv : "GBK";
  }
};

AnsiSetting& Ansi() {
  static AnsiSetting setting;
  return setting;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const long cp = DecodeUtf16At(text, i);
    if (cp < 0) return std::nullopt;
    AppendUtf8(out, static_cast<char32_t>(cp));
  }
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const long cp = DecodeUtf8At(text, i);
    if (cp < 0) return std::nullopt;
    AppendUtf16(out, cp);
  }
  return out;
}

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const long cp = DecodeUtf16At(text, i);
    AppendUtf8(out, static_cast<char32_t>(cp < 0 ? kReplacement : cp));
  }
  return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const long cp = DecodeUtf8At(text, i);
    AppendUtf16(out, cp < 0 ? kReplacement : cp);
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (DecodeUtf8At(bytes, i) < 0) return false;
  }
  return true;
}

std::string WideToAnsi(std::u16string_view text) {
  return Encode(text, AnsiCodePage(), true).value_or(std::string());
}

std::u16string AnsiToWide(std::string_view text) {
  return Decode(text, AnsiCodePage(), true).value_or(std::u16string());
}

void SetAnsiCodePage(const std::string& iconvName) {
  if (!IsKnownCodePage(iconvName)) return;
  AnsiSetting& setting = Ansi();
  std::lock_guard lock(setting.mutex);
  setting.name = iconvName;
}

std::string AnsiCodePage() {
  AnsiSetting& setting = Ansi();
  std::lock_guard lock(setting.mutex);
  return setting.name;
}

bool IsKnownCodePage(const std::string& codePage) {
  return !codePage.empty() && ConverterFor(codePage, kWideName) != nullptr &&
         ConverterFor(kWideName, codePage) != nullptr;
}

std::optional<std::u16string> DecodeCodePage(std::string_view bytes, const std::string& codePage) {
  return Decode(bytes, codePage, false);
}

std::optional<std::string> EncodeCodePage(std::u16string_view text, const std::string& codePage) {
  return Encode(text, codePage, false);
}

std::u16string DecodeCodePageLossy(std::string_view bytes, const std::string& codePage) {
  return Decode(bytes, codePage, true).value_or(std::u16string());
}

}  // namespace platform
