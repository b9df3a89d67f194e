/*
 * Runs a time-stamp authority for tests. The constructor makes a self-signed signing certificate
 * and an openssl ts configuration in the given folder, then serves POST /tsa on a loopback port
 * from a background thread. Each request is checked against a fixed basic-auth header, written to
 * a query file, answered by the openssl command and returned as the reply. The destructor stops
 * the listener before joining its thread, because listen_after_bind blocks until stop is called.
 */
#include "platform/softkey/testing/tsa_server.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/os/codepage.h"
#include "platform/softkey/text.h"

namespace softkey::testing {

TsaServer::TsaServer(const TempDir& dir) : dir_(dir) {
  std::string out;
  const std::string key = dir.file("tsa.key");
  // The timeStamping extended key usage is marked critical so that openssl ts will accept this
  // certificate as a signer.
  int rc = Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + Quote(key) + " -out " +
                   Quote(dir.file("tsa.crt")) +
                   " -subj /CN=Test-TSA -days 30 -addext extendedKeyUsage=critical,timeStamping",
               &out);
  EXPECT_EQ(rc, 0) << out;
  WriteText(dir.file("serial"), "01\n");
  WriteText(dir.file("tsa.cnf"),
            "[ tsa ]\ndefault_tsa = tsa_config1\n[ tsa_config1 ]\n"
            "serial = " + dir.file("serial") + "\n"
            "signer_cert = " + dir.file("tsa.crt") + "\n"
            "signer_key = " + key + "\n"
            "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256, sha384, sha512\n"
            "accuracy = secs:1\nordering = yes\ntsa_name = no\ness_cert_id_chain = no\n"
            "ess_cert_id_alg = sha256\n");
  server_.Post("/tsa", [this](const httplib::Request& req, httplib::Response& res) {
    // The request is counted before the account check, so refused requests also show up in
    // requests().
    ++requests_;
    // 17 is the length of "tsa-user:tsa-pass", and the Base64 of the whole pair forms the only
    // accepted header.
    const std::string expected = "Basic " + Base64Encode(reinterpret_cast<const unsigned char*>("tsa-user:tsa-pass"), 17);
    if (req.get_header_value("Authorization") != expected) {
      res.status = 401;
      return;
    }
    // The query and reply files have fixed names, so concurrent requests must run one at a time.
    std::lock_guard<std::mutex> lock(mutex_);
    WriteText(dir_.file("query.tsq"), req.body);
    std::string log;
    int rc = Run("openssl ts -reply -config " + Quote(dir_.file("tsa.cnf")) + " -queryfile " +
                     Quote(dir_.file("query.tsq")) + " -out " + Quote(dir_.file("reply.tsr")),
                 &log);
    if (rc != 0) {
      res.status = 500;
      return;
    }
    Bytes reply = ReadAll(dir_.file("reply.tsr"));
    res.set_content(std::string(reply.begin(), reply.end()), "application/timestamp-reply");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Waits at most 500 x 5 ms = 2.5 s for the listener to start; the constructor does not fail if
  // it never starts.
  for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TsaServer::~TsaServer() {
  server_.stop();
  thread_.join();
}

std::u16string TsaServer::Url() const {
  return platform::Utf8ToUtf16Lossy("http://127.0.0.1:" + std::to_string(port_) + "/tsa");
}

}  // namespace softkey::testing
