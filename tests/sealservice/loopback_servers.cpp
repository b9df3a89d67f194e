#include "tests/sealservice/loopback_servers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

#include "tests/sealservice/service_fixture.h"

namespace sealservice::testing {
namespace {

// stderr is merged into the output. The result is the exit code, or -1 when the pipe cannot open
// or the command ends abnormally.
int Run(const std::string& commandLine, std::string* output) {
  FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  // Each single quote closes, escapes and reopens the quoting: a'b becomes 'a'\''b'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

template <typename Server>
int Serve(Server& server, std::thread& thread) {
  // Binding before the thread starts makes the port known at once.
  const int port = server.bind_to_any_port("127.0.0.1");
  thread = std::thread([&server] { server.listen_after_bind(); });
  // Waits up to 500 × 5 ms, or 2.5 s, for the listener; the port is returned even if it never
  // starts.
  for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return port;
}

}  // namespace

TsaServer::TsaServer(const std::string& folder) : folder_(folder) {
  std::string out;
  const std::string key = folder + "/tsa.key";
  // A self-signed certificate with critical timeStamping usage, valid for 30 days, signs the
  // replies.
  const int rc = Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + Quote(key) + " -out " +
                         Quote(folder + "/tsa.crt") +
                         " -subj /CN=Test-TSA -days 30 -addext extendedKeyUsage=critical,timeStamping",
                     &out);
  EXPECT_EQ(rc, 0) << out;
  WriteFile(folder + "/serial", "01\n");
  WriteFile(folder + "/tsa.cnf", "[ tsa ]\ndefault_tsa = tsa_config1\n[ tsa_config1 ]\nserial = " + folder +
                                     "/serial\nsigner_cert = " + folder + "/tsa.crt\nsigner_key = " + key +
                                     "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                                     "digests = sha256, sha384, sha512\naccuracy = secs:1\nordering = yes\n"
                                     "tsa_name = no\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n");
  server_.Post("/tsa", [this](const httplib::Request& request, httplib::Response& response) {
    ++requests_;
    // The lock keeps concurrent requests from overwriting each other's query and reply files in
    // the shared folder.
    std::lock_guard<std::mutex> lock(mutex_);
    WriteFile(folder_ + "/query.tsq", request.body);
    std::string log;
    if (Run("openssl ts -reply -config " + Quote(folder_ + "/tsa.cnf") + " -queryfile " +
                Quote(folder_ + "/query.tsq") + " -out " + Quote(folder_ + "/reply.tsr"),
            &log) != 0) {
      // A failing openssl run answers with status 500.
      response.status = 500;
      return;
    }
    response.set_content(ReadFile(folder_ + "/reply.tsr"), "application/timestamp-reply");
  });
  port_ = Serve(server_, thread_);
}

TsaServer::~TsaServer() {
  server_.stop();
  thread_.join();
}

std::string TsaServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/tsa"; }

VerifyServer::VerifyServer(std::string reply) : reply_(std::move(reply)) {
  server_.Post("/verify", [this](const httplib::Request&, httplib::Response& response) {
    ++requests_;
    // Every POST is counted and gets the same reply.
    response.set_content(reply_, "application/json");
  });
  port_ = Serve(server_, thread_);
}

VerifyServer::~VerifyServer() {
  server_.stop();
  thread_.join();
}

std::string VerifyServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/verify"; }

PlatformServer::PlatformServer(std::string reply) : reply_(std::move(reply)) {
  // The ".*" pattern answers any GET path with the same reply.
  server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(reply_, "application/json");
  });
  port_ = Serve(server_, thread_);
}

PlatformServer::~PlatformServer() {
  server_.stop();
  thread_.join();
}

std::string PlatformServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace sealservice::testing
