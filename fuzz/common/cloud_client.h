// The cloud client the reply targets drive: a real CStampClient whose addresses point at the
// loopback reply server, with surroundings that always report the network up and a fixed
// clock. Made once per process; the client and the server live until it exits.
#pragma once

#include <memory>
#include <string>

#include "cloud/client_environment.h"
#include "cloud/stamp_client.h"
#include "fuzz/common/reply_server.h"
#include "platform/os/codepage.h"

namespace fuzzing {

class LoopbackEnvironment final : public cloud::ClientEnvironment {
 public:
  bool NetworkAlive(const std::vector<std::string>&) override { return true; }
  int64_t Now() override { return 1700000000; }
  cloud::ClientSettings Settings() override { return {}; }
};

struct CloudTarget {
  ReplyServer* server = nullptr;
  cloud::CStampClient* client = nullptr;
};

inline CloudTarget MakeCloudTarget() {
  CloudTarget target;
  target.server = new ReplyServer();
  target.client = cloud::CreateStampClient(std::make_unique<LoopbackEnvironment>());
  const std::u16string url = platform::AnsiToWide(target.server->BaseUrl());
  cloud::SetServerUrls(target.client, url.c_str(), url.c_str());
  return target;
}

}  // namespace fuzzing
