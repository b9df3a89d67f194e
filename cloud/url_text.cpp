#include "cloud/url_text.h"

#include <curl/curl.h>

#include <climits>

namespace cloud {

std::string PercentEncode(std::string_view bytes) {
  // libcurl escapes exactly the bytes outside letters, digits and "-._~", with upper-case
  // digits; it takes an int length, and a value that long is no query parameter anyway.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return {};
  char* escaped = curl_easy_escape(nullptr, bytes.data(), static_cast<int>(bytes.size()));
  if (escaped == nullptr) return {};
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

}  // namespace cloud
