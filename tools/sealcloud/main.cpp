// sealcloud: a cloud seal service for the system's cloud client, for the demo, the tests and
// integrators. See docs/sealcloud.md for the data folder and the protocol.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sealcloud/cloud_service.h"
#include "tools/sealcloud/picture_cipher.h"

namespace {

constexpr char kUsage[] =
    "usage: sealcloud --data DIR [--listen ADDR:PORT] [--config FILE] [--log FILE]\n"
    "\n"
    "Serves the seals, certificate bindings and notices of DIR/service.json to the seal\n"
    "system's cloud client, and appends the signing logs it receives to a JSON-lines file.\n"
    "\n"
    "  --data DIR          data folder (service.json and the picture files it names)\n"
    "  --listen ADDR:PORT  address to listen on (default 127.0.0.1:0; port 0 picks a free\n"
    "                      port); the bound address is printed as \"listening on URL\"\n"
    "  --config FILE       profile with [SERVER] RequestKey and PictureKey\n"
    "                      (default DIR/config.ini)\n"
    "  --log FILE          signing logs, one JSON object per line (default DIR/signlogs.jsonl)\n"
    "  --help              this text\n"
    "\n"
    "Stop it with SIGINT or SIGTERM.\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "sealcloud: %s\n\n%s", problem, kUsage);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, listen = "127.0.0.1:0", config, log;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string* target = arg == "--data" ? &data : arg == "--listen" ? &listen : arg == "--config" ? &config
                        : arg == "--log" ? &log : nullptr;
    if (target == nullptr) return Usage(("unknown option " + arg).c_str());
    if (i + 1 >= argc) return Usage((arg + " needs a value").c_str());
    *target = argv[++i];
  }
  if (data.empty()) return Usage("--data is required");
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size()) {
    return Usage("--listen takes ADDR:PORT");
  }
  const std::string host = listen.substr(0, colon);
  char* end = nullptr;
  const long port = std::strtol(listen.c_str() + colon + 1, &end, 10);
  if (*end != 0 || port < 0 || port > 65535) return Usage("--listen: the port must be 0 to 65535");
  if (config.empty()) config = data + "/config.ini";
  if (log.empty()) log = data + "/signlogs.jsonl";

  std::string error;
  std::optional<sealcloud::ServiceData> serviceData = sealcloud::LoadServiceData(data, &error);
  if (!serviceData) {
    std::fprintf(stderr, "sealcloud: %s\n", error.c_str());
    return 1;
  }
  sealcloud::ServiceOptions options;
  options.keys = sealcloud::ReadServiceKeys(config);
  options.logFile = log;
  if (!sealcloud::IsValidPictureKey(options.keys.pictureKey)) {
    std::fprintf(stderr,
                 "sealcloud: %s has no [SERVER] PictureKey of 16 printable characters; seal queries will be "
                 "refused\n",
                 config.c_str());
  }

  // The signals are waited for by this thread alone; the server's threads inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  sealcloud::CloudService service(std::move(*serviceData), options);
  const int bound = service.Start(host, static_cast<int>(port));
  if (bound < 0) {
    std::fprintf(stderr, "sealcloud: cannot listen on %s\n", listen.c_str());
    return 1;
  }
  const bool ipv6 = host.find(':') != std::string::npos;
  std::printf("listening on http://%s%s%s:%d\n", ipv6 ? "[" : "", host.c_str(), ipv6 ? "]" : "", bound);
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  service.Stop();
  return 0;
}
