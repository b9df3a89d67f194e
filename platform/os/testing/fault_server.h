// A tiny HTTP server on a raw socket for the transport tests: it answers every request the
// way it was told (a fixed reply, a huge streamed reply, silence, a dropped connection, a reset
// in the middle of the reply, a reply trickling byte by byte, a redirect) and
// records the raw requests it saw. As a proxy it records what it forwards. It listens on 127.0.0.1 only, on a free port, and serves
// one connection at a time on its own thread until it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

class FaultServer {
 public:
  enum class Mode {
    kReply,          // answer 200 with the body set by SetBody
    kStreamForever,  // answer 200 without length and stream bytes until the client leaves
    kSilent,         // read the request and never answer
    kDrop,           // read the request and close the connection without a word
    kResetMidReply,  // announce the body, send its first half, then reset the connection (RST)
    kTrickle,        // send the body one byte per trickle interval while the client stays
    kHugeReply,      // announce a body of kHugeReplySize bytes and stream it while the client reads
    kRedirect,       // answer with the redirect status and Location set by SetRedirect, and the body
    kProxy,          // a forward HTTP proxy: pass the request to the loopback origin its absolute
                     // address names and relay the origin's reply (502 for any other origin)
  };

  static constexpr uint64_t kHugeReplySize = uint64_t{1} << 30;

  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  int port() const { return port_; }
  std::string BaseUrl() const;  // "http://127.0.0.1:PORT"

  void SetMode(Mode mode);
  void SetBody(std::string body);
  void SetTrickleInterval(int milliseconds);  // default 1000
  void SetRedirect(int status, std::string location);

  // Raw requests (head and body) received so far, oldest first.
  std::vector<std::string> Requests() const;
  std::string LastRequest() const;
  // Body bytes written by the streaming, huge and trickling modes so far.
  uint64_t StreamedBytes() const { return streamed_.load(); }

 private:
  void Serve();
  void Handle(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> streamed_{0};
  mutable std::mutex mutex_;
  Mode mode_ = Mode::kReply;
  std::string body_;
  int trickleMilliseconds_ = 1000;
  int redirectStatus_ = 302;
  std::string location_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: bound once to learn a free number, then closed,
// so a connection there is refused.
int RefusingPort();

}  // namespace platform::testing
