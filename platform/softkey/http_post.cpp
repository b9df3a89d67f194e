/*
 * Sends one blocking POST through libcurl's easy interface and gathers the reply into a capped
 * in-memory buffer through the Collect callback. The body goes out with one Content-Type header
 * and optional basic authentication, and only a completed transfer answered with status 200 yields
 * the body.
 */
#include "platform/softkey/http_post.h"

#include <curl/curl.h>

namespace softkey {

namespace {

struct Sink {
  Bytes data;
  size_t limit = 0;
};

size_t Collect(char* ptr, size_t size, size_t nmemb, void* userdata) {
  auto* sink = static_cast<Sink*>(userdata);
  size_t n = size * nmemb;
  // Returning fewer bytes than were handed in makes libcurl end the transfer with a write error.
  // With the default limit of 1048576, any chunk that would push the buffer past it fails the
  // whole request.
  if (sink->data.size() + n > sink->limit) return 0;  // aborts the transfer
  sink->data.insert(sink->data.end(), ptr, ptr + n);
  return n;
}

}  // namespace

std::optional<Bytes> HttpPost(const HttpRequest& request) {
  if (request.url.empty()) return std::nullopt;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::nullopt;
  Sink sink;
  sink.limit = request.maxReplySize;
  std::string header = "Content-Type: " + request.contentType;
  curl_slist* headers = curl_slist_append(nullptr, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  if (!request.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
  }
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Redirects stay at libcurl's default of not being followed, so a 302 answer ends here as status
  // 302 and gives nullopt.
  if (rc != CURLE_OK || status != 200) return std::nullopt;
  return std::move(sink.data);
}

}  // namespace softkey
