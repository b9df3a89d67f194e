// Cloud JSON replies: the seal merge query (whose "data" is copied into the caller's buffer)
// and the signing-log upload. The input's first byte picks the request, the key type and the
// size of the caller's buffer; the rest is the reply body from a loopback server, read through
// the real transport and client.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cloud/stamp_client.h"
#include "fuzz/common/cloud_client.h"
#include "fuzz/common/fuzz_input.h"

namespace {

fuzzing::CloudTarget g_target;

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
  if (request & 1) {
    cloud::UploadSignLog(client, u"{\"signName\":\"x\"}");
  } else {
    // Buffers from 1 byte up to 64 KB, so that both the fitting and the too-small answer run.
    const std::uint32_t capacity = 1u << ((request >> 2) % 17);
    std::vector<char> buffer(capacity + 1, '\x7f');
    std::uint32_t length = capacity;
    const int32_t keyType = (request & 2) ? 3 : 1;
    const int32_t result = cloud::QuerySealMerge(client, keyType, u"Seal", u"CODE1", u"KEY1", u"0A1B",
                                                 buffer.data(), &length);
    if (buffer[capacity] != '\x7f' || (result == cloud::kStampOk && length >= capacity)) {
      std::fprintf(stderr, "merge reply of %u bytes written into a %u-byte buffer\n", length, capacity);
      std::abort();
    }
  }
  cloud::GetLastErrorText(client);
  return 0;
}
