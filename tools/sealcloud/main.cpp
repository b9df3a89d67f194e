// sealcloud: a cloud seal service for the system's cloud client, and the commands that
// administer its registry. See docs/sealcloud.md for the data folder and the protocol.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sealcloud/admin_commands.h"
#include "tools/sealcloud/cloud_service.h"
#include "tools/sealcloud/picture_cipher.h"
#include "tools/sealcloud/seal_store.h"
#include "tools/sealcloud/service_config.h"
#include "tools/sealcloud/usage.h"

namespace {

// Exit code 64 marks a command-line mistake, kept apart from the code 1 that Failed returns for a
// set-up or runtime failure. The usage text follows the problem on standard error.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "sealcloud: %s\n\n%s", problem.c_str(), sealcloud::kUsage);
  return 64;
}

int Failed(const std::string& problem) {
  std::fprintf(stderr, "sealcloud: %s\n", problem.c_str());
  return 1;
}

// Runs the service until SIGINT or SIGTERM. Every option takes a value. The listen address
// defaults to loopback with port 0, so the system picks a free port and the bound one is printed.
int Serve(const std::vector<std::string>& args) {
  std::string data, listen = "127.0.0.1:0", config, log;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(sealcloud::kUsage, stdout);
      return 0;
    }
    // Maps the option to the string it fills; an unknown option leaves target null and ends the
    // command.
    std::string* target = arg == "--data" ? &data : arg == "--listen" ? &listen : arg == "--config" ? &config
                        : arg == "--log" ? &log : nullptr;
    if (target == nullptr) return Usage("unknown option " + arg);
    if (i + 1 >= args.size()) return Usage(arg + " needs a value");
    *target = args[++i];
  }
  if (data.empty()) return Usage("--data is required");
  // The last colon splits the host from the port, so an IPv6 host such as ::1 keeps its own
  // colons. An empty host or an empty port is refused.
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size()) {
    return Usage("--listen takes ADDR:PORT");
  }
  const std::string host = listen.substr(0, colon);
  char* end = nullptr;
  const long port = std::strtol(listen.c_str() + colon + 1, &end, 10);
  // end must reach the end of the string, so "80x" is refused as well as any port above 65535.
  if (*end != 0 || port < 0 || port > 65535) return Usage("--listen: the port must be 0 to 65535");
  if (config.empty()) config = data + "/config.ini";

  // Everything that can be wrong with the set-up is found before the service answers anyone.
  std::string error, notice;
  sealcloud::ServiceOptions options;
  if (!sealcloud::LoadServiceKeys(config, &options.keys, &error)) return Failed(error);
  std::shared_ptr<sealcloud::RequestLog> requests = sealcloud::RequestLog::Open(log, &error);
  if (!requests) return Failed(error);
  std::shared_ptr<sealcloud::SealStore> store = sealcloud::SealStore::Open(data, &error, &notice);
  if (!store) return Failed(error);
  // A notice from opening the store, such as the report of an import, goes to the request log.
  if (!notice.empty()) requests->Note(notice);
  if (!sealcloud::IsValidPictureKey(options.keys.pictureKey)) {
    requests->Note(config + " has no [SERVER] PictureKey of 16 printable characters; seal queries will be refused");
  }

  // The signals are waited for by this thread alone; the server's threads inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  sealcloud::CloudService service(store, store, std::move(options));
  service.SetRequestLog(requests);
  // Start returns the port actually bound, which differs from the requested one when port 0 was
  // asked for; a negative value means it could not listen.
  const int bound = service.Start(host, static_cast<int>(port));
  if (bound < 0) return Failed("cannot listen on " + listen);
  // An IPv6 host is printed in brackets so that the URL stays parseable.
  const bool ipv6 = host.find(':') != std::string::npos;
  std::printf("listening on http://%s%s%s:%d\n", ipv6 ? "[" : "", host.c_str(), ipv6 ? "]" : "", bound);
  std::fflush(stdout);
  requests->Note("serving " + store->path() + " on " + listen.substr(0, colon) + ":" + std::to_string(bound));
  int received = 0;
  // Blocks until one of the two blocked signals arrives; the service is then stopped before the
  // final note.
  sigwait(&signals, &received);
  service.Stop();
  requests->Note("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty()) {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "--version") {
      std::printf("sealcloud %s\n", SEALCAD_VERSION);
      return 0;
    }
    if (args[0] == "serve") return Serve(rest);
    if (args[0] == "seal") return sealcloud::RunSealCommand(rest);
    if (args[0] == "log") return sealcloud::RunLogCommand(rest);
    // A first word that names no command and does not start with '-' is an error, including an
    // empty one. A first word starting with '-' makes the whole line serve's options, as if
    // "serve" had been given.
    if (args[0][0] != '-') return Usage("unknown command \"" + args[0] + "\"");
  }
  return Serve(args);
}
