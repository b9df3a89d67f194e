// A loopback HTTP server for the cloud reply targets: it answers every request with status 200
// and the body last set, then closes the connection. It listens on 127.0.0.1 on a free port
// and serves one connection at a time on its own thread for the life of the process. Unlike
// the client tests' server it keeps nothing of the requests, so millions of runs do not grow
// it.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace fuzzing {

class ReplyServer {
 public:
  ReplyServer();  // aborts when no loopback port can be had
  ReplyServer(const ReplyServer&) = delete;
  ReplyServer& operator=(const ReplyServer&) = delete;

  std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
  void SetBody(std::string body);

 private:
  void Serve();

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string body_;
  std::thread thread_;
};

}  // namespace fuzzing
