// Test fixture of the client tests: a client with a fake environment, a sealcloud service
// started in-process on 127.0.0.1 with a small seal table, and a fault server for replies a
// good service never gives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloud/stamp_client.h"
#include "cloud/testing/fake_environment.h"
#include "platform/os/testing/fault_server.h"
#include "tools/sealcloud/cloud_service.h"

namespace cloud::testing {

using platform::testing::FaultServer;

inline constexpr char kPictureKey[] = "Pk3#tR9!mW2$qL7&";

// What the seal callback saw.
struct SealSeen {
  int calls = 0;
  SealQueryRecord record;
  std::string picture;
};
int32_t RememberSeal(void* context, CStampClient* client, const SealQueryRecord* record, const char* picture);

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A seal service with: "01A1" a plain seal (expiry ret 2), "02B2" a seal bound to the
  // encryption certificate "ENC-B2", "03C3" a seal whose expiry reply is a refusal (ret 4).
  static sealcloud::ServiceData SampleData();
  std::u16string ServiceUrl() const;
  std::u16string FaultUrl() const;
  // Points the client's base and log addresses at the fault server answering body.
  void ServeFault(const std::string& body);

  FakeEnvironment* environment_ = nullptr;  // owned by client_
  CStampClient* client_ = nullptr;
  std::unique_ptr<sealcloud::CloudService> service_;
  int servicePort_ = 0;
  std::string logFile_;
  FaultServer fault_;
};

}  // namespace cloud::testing
