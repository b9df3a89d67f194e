// Signing through a PKCS#11 token against signing with the software key, in one process:
//
//   BM_Sign100/0   100 drawings' content texts signed with the software key (RSA 2048)
//   BM_Sign100/1   the same through a SoftHSM2 token holding the same certificate and key
//
// Both log in once and then sign, as the seal service does for drawings sealed one after
// another; each signature is the CMS signed data the drawing stores. Goal: /1 at most twice /0
// (counter token_over_software on /1). The software key's PBKDF2 work is set to its smallest
// (10000 iterations), which favours the software key. Needs softhsm2 (softhsm2-util).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pkcs11/token_key_operator.h"
#include "platform/softkey/provision.h"
#include "platform/softkey/soft_key_operator.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSoftHsm[] = "/usr/lib/softhsm/libsofthsm2.so";
constexpr char kPin[] = "135790";

// A scratch folder with a software key device (one RSA slot) and a SoftHSM2 token holding the
// same certificate and key; made once per process.
struct Setup {
  fs::path dir;
  bool ready = false;
  Setup() {
    dir = fs::temp_directory_path() / ("token_sign_bench." + std::to_string(::getpid()));
    fs::create_directories(dir / "tokens");
    softkey::SlotOptions slot;
    slot.subject = "/CN=Bench/O=Bench";
    slot.pin = kPin;
    slot.kdfIterations = 10000;
    if (!softkey::CreateSlot((dir / "ukey").string(), slot).ok) return;
    std::ofstream(dir / "softhsm2.conf") << "directories.tokendir = " << (dir / "tokens").string()
                                         << "\nobjectstore.backend = file\nlog.level = ERROR\n";
    std::ofstream(dir / "pin") << kPin << "\n";
    ::setenv("SOFTHSM2_CONF", (dir / "softhsm2.conf").c_str(), 1);
    const std::string init = "softhsm2-util --init-token --free --label bench --so-pin 87654321 --pin " +
                             std::string(kPin) + " >/dev/null";
    const char* ukeytool = std::getenv("UKEYTOOL");
    const std::string import = std::string(ukeytool != nullptr ? ukeytool : "build/bin/ukeytool") +
                               " token import --module " + kSoftHsm + " --pin-file " + (dir / "pin").string() +
                               " --slot " + (dir / "ukey" / "slot0").string() + " --slot-pin-file " +
                               (dir / "pin").string() + " >/dev/null";
    ready = std::system(init.c_str()) == 0 && std::system(import.c_str()) == 0;
  }
  ~Setup() { fs::remove_all(dir); }
};

Setup& GetSetup() {
  static Setup setup;
  return setup;
}

double softwareSeconds = 0;

void BM_Sign100(benchmark::State& state) {
  Setup& setup = GetSetup();
  if (!setup.ready) {
    state.SkipWithError("set-up failed (softhsm2-util or ukeytool; UKEYTOOL names ukeytool)");
    return;
  }
  const bool token = state.range(0) == 1;
  auto op = token ? pkcs11::MakeTokenKeyOperator({kSoftHsm, "bench"})
                  : softkey::MakeSoftKeyOperator((setup.dir / "ukey").string());
  op->SetTimestampEnabled(0);
  int retries = 0;
  if (op->Login(0, kPin, &retries) != 0) {
    state.SkipWithError("login failed");
    return;
  }
  // A content text of a mid-sized drawing's protected layers.
  std::string content(200 * 1024, 'x');
  std::vector<unsigned char> signature(64 * 1024);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
      content[i] = static_cast<char>('a' + i % 26);
      uint32_t length = static_cast<uint32_t>(signature.size());
      if (op->Sign(0, content.data(), static_cast<uint32_t>(content.size()), 0, signature.data(), &length) != 0) {
        state.SkipWithError("signing failed");
        return;
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  seconds /= static_cast<double>(state.iterations());
  if (!token) softwareSeconds = seconds;
  if (token && softwareSeconds > 0) state.counters["token_over_software"] = seconds / softwareSeconds;
}
BENCHMARK(BM_Sign100)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
