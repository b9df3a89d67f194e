#include "fuzz/common/reply_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace fuzzing {
namespace {

// Reads the request head and as much body as its Content-Length announces, so the client
// has finished sending before the reply comes; gives up after a second of silence.
void ReadRequest(int fd) {
  std::string data;
  char chunk[4096];
  std::size_t need = std::string::npos;
  while (need == std::string::npos || data.size() < need) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    data.append(chunk, static_cast<std::size_t>(n));
    const std::size_t headEnd = data.find("\r\n\r\n");
    if (need == std::string::npos && headEnd != std::string::npos) {
      std::string head = data.substr(0, headEnd);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t at = head.find("content-length:");
      // Lowercasing the head makes the header match case-insensitive; 15 is the length of
      // "content-length:", and a missing header counts as no body.
      const std::size_t body = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 15, nullptr, 10);
      // For a head ending at offset 120 with Content-Length 30, need is 120 + 4 + 30 = 154 bytes.
      need = headEnd + 4 + body;
    }
  }
}

void SendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a client that hung up early into a failed send instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

ReplyServer::ReplyServer() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) std::abort();
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Value-initialising leaves sin_port at zero, so bind takes any free port; getsockname below
  // reads back which one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0) {
    std::abort();
  }
  socklen_t size = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
  // The server lives as long as the process; a fuzz run ends by exiting.
  thread_.detach();
}

std::string ReplyServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ReplyServer::SetBody(std::string body) {
  std::lock_guard lock(mutex_);
  body_ = std::move(body);
}

void ReplyServer::Serve() {
  for (;;) {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    ReadRequest(connection);
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
              "\r\nConnection: close\r\n\r\n" + body_;
    }
    SendAll(connection, reply);
    close(connection);
  }
}

}  // namespace fuzzing
