// A time-stamp authority for tests: the openssl command's RFC 3161 responder behind a small
// HTTP server on 127.0.0.1. Requests must carry the account tsa-user / tsa-pass as HTTP basic
// authentication. Its self-signed certificate (time stamping only) is CertificatePath().
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/softkey/testing/key_fixture.h"

namespace softkey::testing {

class TsaServer {
 public:
  // Makes the authority's key and certificate in `dir`, which must outlive the server.
  explicit TsaServer(const TempDir& dir);
  ~TsaServer();
  TsaServer(const TsaServer&) = delete;
  TsaServer& operator=(const TsaServer&) = delete;

  std::u16string Url() const;
  std::string CertificatePath() const { return dir_.file("tsa.crt"); }
  int requests() const { return requests_; }

 private:
  const TempDir& dir_;
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::atomic<int> requests_{0};
  int port_ = 0;
};

}  // namespace softkey::testing
