// Replays fuzz inputs through a target's entry point without libFuzzer: every regular file in
// the folders named on the command line is read whole and handed to LLVMFuzzerTestOneInput
// once, in name order, so a run is repeatable. The test suite runs one such program per
// target over its seed corpus and its regression inputs; under the sanitizer build any fault
// ends the run with the sanitizer's report.
//
// Usage: <replay> [--require] FOLDER... ; with --require the next folder must hold at least
// one input (a corpus that went missing must not pass quietly). Missing folders without
// --require are skipped: a target need not have regression inputs yet.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().filename().string().front() != '.') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool ReadWhole(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::size_t replayed = 0;
  bool require = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--require") {
      require = true;
      continue;
    }
    const std::vector<std::filesystem::path> files = InputsIn(arg);
    if (require && files.empty()) {
      std::fprintf(stderr, "no inputs in %s\n", arg.c_str());
      return 1;
    }
    require = false;
    for (const auto& file : files) {
      std::vector<std::uint8_t> bytes;
      if (!ReadWhole(file, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
      }
      // A heap copy of exactly the input's size, so that the sanitizers see any read past its
      // end; an empty input still gets a valid pointer, as libFuzzer gives one.
      std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]);
      std::copy(bytes.begin(), bytes.end(), exact.get());
      LLVMFuzzerTestOneInput(exact.get(), bytes.size());
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return 0;
}
