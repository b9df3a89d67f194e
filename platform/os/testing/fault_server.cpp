/*
 * Implements FaultServer. The constructor binds a listener on a free loopback port and starts a
 * thread running Serve, which accepts one connection at a time and hands it to Handle. Handle
 * reads the whole request, records it and copies the current settings under mutex_, then answers
 * by mode, using the helpers above to wait, send fully, pause while the client stays, reset, or
 * relay to an origin. The setters and readers share only mutex_-guarded fields with that thread;
 * stopping_ and streamed_ are atomics read without the lock. The destructor sets stopping_, which
 * the wait loops check, then joins.
 */
#include "platform/os/testing/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace platform::testing {
namespace {

// Waits until the socket is readable or the server stops; false when it stops.
bool WaitReadable(int fd, const std::atomic<bool>& stopping) {
  while (!stopping.load()) {
    pollfd p{fd, POLLIN, 0};
    // A 50 ms poll time-out lets the loop notice stopping_ soon after it is set; a poll error ends
    // the wait as if stopped.
    const int r = poll(&p, 1, 50);
    if (r > 0) return true;
    if (r < 0) return false;
  }
  return false;
}

// Reads one request: the head up to the blank line and as many body bytes as its
// Content-Length says. Returns an empty text when the peer left first.
std::string ReadRequest(int fd, const std::atomic<bool>& stopping) {
  std::string data;
  char chunk[4096];
  size_t need = std::string::npos;
  // need stays npos until the blank line after the head arrives; then it is head length + 4 +
  // Content-Length, e.g. a 100-byte head with Content-Length: 10 gives 114.
  while (need == std::string::npos || data.size() < need) {
    if (!WaitReadable(fd, stopping)) return data;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return data;
    data.append(chunk, static_cast<size_t>(n));
    const size_t headEnd = data.find("\r\n\r\n");
    if (need == std::string::npos && headEnd != std::string::npos) {
      size_t bodyLength = 0;
      // The head is lowercased so the header name matches in any case; strtoul starts right after
      // the 15 characters of "content-length:" and skips the blank before the number.
      std::string lower = data.substr(0, headEnd);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const size_t at = lower.find("content-length:");
      if (at != std::string::npos) bodyLength = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
      need = headEnd + 4 + bodyLength;
    }
  }
  return data;
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in
    // the test process.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Sleeps for the given time unless the client leaves (it closed its end) or the server stops
// first; false in those cases.
bool ClientStaysFor(int fd, int milliseconds, const std::atomic<bool>& stopping) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!stopping.load()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return true;
    // POLLRDHUP reports the peer closing its end; any byte the client sends instead is read and
    // dropped so the wait can go on.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    const int r = poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    if (r < 0) return false;
    if (r > 0) {
      if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return false;
      char c;
      if (recv(fd, &c, 1, MSG_DONTWAIT) <= 0) return false;
    }
  }
  return false;
}

// Closing after this sends a reset instead of an orderly end.
void ResetOnClose(int fd) {
  // Linger on with a zero time makes close discard unsent data and send RST.
  linger off{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

const char* ReasonOf(int status) {
  switch (status) {
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    default: return "Redirect";
  }
}

// Forwards a proxy request ("METHOD http://127.0.0.1:PORT/path HTTP/1.1" ...) to its origin
// with the path alone in the request line and without the proxy's own header lines, and
// answers with the origin's whole reply. Only origins on 127.0.0.1 are reached.
std::string ForwardToOrigin(const std::string& request, const std::atomic<bool>& stopping) {
  static const std::string kBadGateway = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  const size_t methodEnd = request.find(' ');
  const std::string prefix = "http://127.0.0.1:";
  if (methodEnd == std::string::npos || request.compare(methodEnd + 1, prefix.size(), prefix) != 0) return kBadGateway;
  const size_t portStart = methodEnd + 1 + prefix.size();
  const size_t pathStart = request.find('/', portStart);
  const size_t headEnd = request.find("\r\n\r\n");
  if (pathStart == std::string::npos || headEnd == std::string::npos) return kBadGateway;
  const int port = std::atoi(request.substr(portStart, pathStart - portStart).c_str());
  std::string forwarded = request.substr(0, methodEnd + 1) + request.substr(pathStart, request.find("\r\n") - pathStart);
  // Header lines, less those meant for the proxy and the connection.
  size_t line = request.find("\r\n") + 2;
  // The bound headEnd + 2 lets the loop take the last header, which ends at headEnd, and stop just
  // after it.
  while (line < headEnd + 2) {
    const size_t end = request.find("\r\n", line);
    std::string header = request.substr(line, end - line);
    std::string lower = header;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("proxy-", 0) != 0 && lower.rfind("connection:", 0) != 0) forwarded += "\r\n" + header;
    line = end + 2;
  }
  // A fresh Connection: close takes the place of the dropped connection headers, so the origin
  // closes when done and ends the read loop below; the body is passed on unchanged.
  forwarded += "\r\nConnection: close\r\n\r\n" + request.substr(headEnd + 4);

  const int origin = socket(AF_INET, SOCK_STREAM, 0);
  if (origin < 0) return kBadGateway;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::string reply;
  if (connect(origin, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && SendAll(origin, forwarded)) {
    char chunk[4096];
    while (WaitReadable(origin, stopping)) {
      const ssize_t n = recv(origin, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      reply.append(chunk, static_cast<size_t>(n));
    }
  }
  close(origin);
  // A failed connect, a failed send and an empty reply all give 502.
  return reply.empty() ? kBadGateway : reply;
}

}  // namespace

FaultServer::FaultServer() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("fault server: no socket");
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system for a free port; getsockname then reads the one chosen.
  address.sin_port = 0;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0) {
    close(listener_);
    throw std::runtime_error("fault server: cannot listen on 127.0.0.1");
  }
  socklen_t size = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // The thread starts last, once listener_ and port_ are set, because Serve uses listener_ at
  // once.
  thread_ = std::thread([this] { Serve(); });
}

FaultServer::~FaultServer() {
  // Setting stopping_ first lets Serve and any Handle in progress leave their waits so the join
  // can return; the listener is closed only after the thread is done with it.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  close(listener_);
}

std::string FaultServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FaultServer::SetMode(Mode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void FaultServer::SetBody(std::string body) {
  std::lock_guard lock(mutex_);
  body_ = std::move(body);
}

void FaultServer::SetTrickleInterval(int milliseconds) {
  std::lock_guard lock(mutex_);
  trickleMilliseconds_ = milliseconds;
}

void FaultServer::SetRedirect(int status, std::string location) {
  std::lock_guard lock(mutex_);
  redirectStatus_ = status;
  location_ = std::move(location);
}

std::vector<std::string> FaultServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string FaultServer::LastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? std::string() : requests_.back();
}

void FaultServer::Serve() {
  while (WaitReadable(listener_, stopping_)) {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    Handle(connection);
    // Each connection is closed when Handle returns, so one client is served at a time and every
    // reply ends with its connection.
    close(connection);
  }
}

void FaultServer::Handle(int connection) {
  const std::string request = ReadRequest(connection, stopping_);
  Mode mode;
  std::string body, location;
  int trickleMilliseconds = 0, redirectStatus = 0;
  {
    // The settings are copied under the lock, so a change made mid-reply affects only later
    // connections.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    mode = mode_;
    body = body_;
    location = location_;
    trickleMilliseconds = trickleMilliseconds_;
    redirectStatus = redirectStatus_;
  }
  const std::string lengthLine = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  switch (mode) {
    case Mode::kReply:
      SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
      break;
    case Mode::kStreamForever: {
      if (!SendAll(connection, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) break;
      const std::string chunk(64 * 1024, 'x');
      while (!stopping_.load() && SendAll(connection, chunk)) streamed_ += chunk.size();
      break;
    }
    case Mode::kSilent:
      // Hold the connection until the client gives up (its time-out) or the server stops.
      while (WaitReadable(connection, stopping_)) {
        char c;
        // Bytes the client sends are read and dropped; the loop ends when it closes or the server
        // stops.
        if (recv(connection, &c, 1, 0) <= 0) break;
      }
      break;
    case Mode::kDrop:
      // Returning lets Serve close the connection with nothing written.
      break;
    case Mode::kResetMidReply:
      SendAll(connection, "HTTP/1.1 200 OK\r\n" + lengthLine + "Connection: close\r\n\r\n" +
                              body.substr(0, body.size() / 2));
      // Give the client a moment to take the first half, so the reset lands mid-reply.
      ClientStaysFor(connection, 100, stopping_);
      ResetOnClose(connection);
      break;
    case Mode::kTrickle:
      if (!SendAll(connection, "HTTP/1.1 200 OK\r\n" + lengthLine + "Connection: close\r\n\r\n")) break;
      for (char c : body) {
        // Each byte waits one interval first, so a 3-byte body at 1000 ms takes about 3 seconds,
        // and the loop stops as soon as the client leaves.
        if (!ClientStaysFor(connection, trickleMilliseconds, stopping_) || !SendAll(connection, std::string(1, c))) {
          break;
        }
        ++streamed_;
      }
      break;
    case Mode::kHugeReply: {
      if (!SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kHugeReplySize) +
                                   "\r\nConnection: close\r\n\r\n")) {
        break;
      }
      const std::string chunk(64 * 1024, 'x');
      // Chunks of 64 KiB are written until streamed_ reaches kHugeReplySize (1 GiB, 16384 chunks),
      // a send fails or the server stops.
      while (!stopping_.load() && streamed_.load() < kHugeReplySize && SendAll(connection, chunk)) {
        streamed_ += chunk.size();
      }
      break;
    }
    case Mode::kRedirect:
      SendAll(connection, "HTTP/1.1 " + std::to_string(redirectStatus) + " " + ReasonOf(redirectStatus) +
                              "\r\nLocation: " + location + "\r\n" + lengthLine + "Connection: close\r\n\r\n" +
                              body);
      break;
    case Mode::kProxy:
      // The origin is reached while this connection is still being served, so it must be another
      // server; this thread cannot answer its own forwarded request.
      SendAll(connection, ForwardToOrigin(request, stopping_));
      break;
  }
}

int RefusingPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace platform::testing
