// Cloud XML replies: the signed seal query (with and without the encryption certificate), the
// expiry warning, and the notices (upgrade, push message, pop-up page). The input's first byte
// picks the request; the rest is the reply body the service sends back, read through the real
// transport and client from a loopback server. Whatever a reply holds, the client must answer
// a result code, and texts it hands out must be released cleanly.
#include <cstdint>
#include <string>

#include "cloud/stamp_client.h"
#include "fuzz/common/cloud_client.h"
#include "fuzz/common/fuzz_input.h"

namespace {

fuzzing::CloudTarget g_target;

int32_t TakeSeal(void*, cloud::CStampClient*, const cloud::SealQueryRecord* record, const char* picture) {
  // Touch what the service would read, so the sanitizers see any bad text.
  volatile std::size_t total = record->SignName.size() + record->ImageDigest.size();
  for (const char* p = picture; *p != 0; ++p) total = total + 1;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_target = fuzzing::MakeCloudTarget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzInput input(data, size);
  const std::uint8_t request = input.Byte();
  g_target.server->SetBody(input.Rest());
  cloud::CStampClient* client = g_target.client;
  switch (request % 6) {
    case 0:
      cloud::QuerySeal(client, 1, u"ID-1", u"1.2.156.10197.1.501", u"0A1B", 1, &TakeSeal, nullptr);
      break;
    case 1:
      cloud::QuerySealWithEncCert(client, 1, u"ID-1", u"1.2.156.10197.1.501", u"0A1B", u"RU5D", 1, &TakeSeal,
                                  nullptr);
      break;
    case 2: {
      char16_t* warning = nullptr;
      cloud::QueryExpiryWarning(client, 1, u"ID-1", u"1.2.156.10197.1.501", u"0A1B", &warning);
      cloud::FreeClientText(&warning);
      break;
    }
    case 3: {
      cloud::UpgradeInfo info{};
      cloud::QueryUpgrade(client, u"1.0.0", &info);
      break;
    }
    case 4: {
      cloud::PushMessage message{};
      cloud::QueryPushMessage(client, &message);
      cloud::FreePushMessage(&message);
      break;
    }
    default: {
      cloud::PopWebInfo info{};
      cloud::QueryPopWeb(client, &info);
      break;
    }
  }
  cloud::GetLastErrorText(client);
  return 0;
}
