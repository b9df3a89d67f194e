#include "integrity/content_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/os/codepage.h"

namespace integrity {

void ContentStream::Text(std::u16string_view wide) {
  if (wide.find(u'\0') == std::u16string_view::npos) {
    bytes_ += platform::WideToAnsi(wide);
    return;
  }
  std::u16string cleaned(wide);
  cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), u'\0'), cleaned.end());
  bytes_ += platform::WideToAnsi(cleaned);
}

std::string_view ContentStream::ContentText() const {
  const void* zero = std::memchr(bytes_.data(), 0, bytes_.size());
  std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes_.data()) : bytes_.size();
  return std::string_view(bytes_.data(), length);
}

}  // namespace integrity
