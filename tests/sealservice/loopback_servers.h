// Small loopback HTTP servers for the service tests: an RFC 3161 time-stamp authority (the
// openssl command's responder behind cpp-httplib), a signature verification server that
// answers a fixed JSON reply, and a platform that answers every query with a fixed JSON reply.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace sealservice::testing {

class TsaServer {
 public:
  // Makes its signing certificate and configuration in `folder`.
  explicit TsaServer(const std::string& folder);
  ~TsaServer();
  std::string Url() const;
  int requests() const { return requests_; }

 private:
  std::string folder_;
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::atomic<int> requests_{0};
  int port_ = 0;
};

class VerifyServer {
 public:
  explicit VerifyServer(std::string reply);
  ~VerifyServer();
  std::string Url() const;
  int requests() const { return requests_; }

 private:
  std::string reply_;
  httplib::Server server_;
  std::thread thread_;
  std::atomic<int> requests_{0};
  int port_ = 0;
};

// Answers every GET, whatever its path, with the same JSON reply.
class PlatformServer {
 public:
  explicit PlatformServer(std::string reply);
  ~PlatformServer();
  // http://127.0.0.1:PORT
  std::string BaseUrl() const;

 private:
  std::string reply_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace sealservice::testing
