// Rebuilding a seal picture file from a record's run-length picture, as a drawing's open does.
//
// - BM_RebuildClaimed8000: the default seal's picture data under a header that claims
//   8000 x 8000 pixels (a few kilobytes). The check refuses it from the header: goal well under
//   1 ms and no memory beyond the data. (Before the bound and the row-by-row rebuild such a
//   record cost 9 s, 624 MB and a 183 MB temporary BMP per seal.)
// - BM_RebuildAtBound: a picture of the largest accepted size, 4096 x 4096 pixels, checked and
//   written as a PNG row by row. Goals: a few MiB of added memory (one row, libpng and zlib
//   state), not the 48 to 64 MiB a whole picture takes; disk: the compressed PNG only; time
//   under a second on one core.
// - BM_RebuildDefaultSeal: the default 400 x 400 seal, for scale.
//
// Each run works in a forked child that resets its peak resident size before it starts; the
// counter added_peak_MiB is how far the rebuild raised it. png_KiB is the file written,
// stored_KiB the run-length data it came from.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/picture/default_seal.h"
#include "platform/picture/seal_picture.h"
#include "storage/placement/picture_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Encode(const platform::gdi::Bitmap& picture) {
  std::vector<std::uint8_t> coded;
  picture::EncodeSealBitmap(picture::kSealPictureTag, picture, coded);
  return coded;
}

// A seal-like picture of any size: white with a red ring band and a red bar.
platform::gdi::Bitmap LargeSeal(int side) {
  platform::gdi::Bitmap picture;
  picture.Create(side, side, platform::gdi::PixelFormat::kRgb24);
  picture.Fill({255, 255, 255, 255});
  const platform::gdi::Color red{230, 0, 0, 255};
  const long long c = side / 2, outer = side / 2 - 8, inner = outer - side / 40;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const long long d = (x - c) * (x - c) + (y - c) * (y - c);
      if ((d <= outer * outer && d >= inner * inner) || (y > c - side / 30 && y < c + side / 30 && x > side / 4 && x < 3 * side / 4))
        picture.SetPixel(x, y, red);
    }
  return picture;
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
  return 0;
}

// Checks and rebuilds the picture in a child; the memory the rebuild added to the child's
// resident size at its peak, in MiB, or a negative value when the rebuild failed.
// `expectWritten` false: the check must refuse the picture.
double RebuildInChild(const std::vector<std::uint8_t>& data, const std::string& png, bool expectWritten) {
  fs::remove(png);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    // Resets the peak to the present size (Linux), so the peak below is the rebuild's alone.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double start = StatusMiB("VmRSS");
    int width = 0, height = 0;
    const bool decodes = picture::CheckSealPicture(data, width, height) == picture::kPictureOk;
    const bool written = decodes && storage::WriteSealPicturePng(data, png);
    const double added = StatusMiB("VmHWM") - start;
    if (write(pipeFds[1], &added, sizeof added) != sizeof added) _exit(2);
    _exit(written == expectWritten ? 0 : 1);
  }
  close(pipeFds[1]);
  double added = -1;
  if (read(pipeFds[0], &added, sizeof added) != sizeof added) added = -1;
  close(pipeFds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return added;
}

void Run(benchmark::State& state, const std::vector<std::uint8_t>& data, bool expectWritten) {
  const std::string png = (fs::temp_directory_path() / ("picture-rebuild-" + std::to_string(getpid()) + ".png")).string();
  double peak = 0;
  for (auto _ : state) {
    const double childPeak = RebuildInChild(data, png, expectWritten);
    if (childPeak < 0) {
      state.SkipWithError("the rebuild did not do what was expected");
      break;
    }
    peak = std::max(peak, childPeak);
  }
  std::error_code ec;
  state.counters["added_peak_MiB"] = peak;
  state.counters["png_KiB"] = fs::exists(png) ? static_cast<double>(fs::file_size(png, ec)) / 1024.0 : 0.0;
  state.counters["stored_KiB"] = static_cast<double>(data.size()) / 1024.0;
  fs::remove(png, ec);
}

void BM_RebuildClaimed8000(benchmark::State& state) {
  std::vector<std::uint8_t> data = Encode(picture::DrawDefaultSeal());
  std::copy_n("80008000", 8, data.begin() + 13);
  Run(state, data, false);
}
BENCHMARK(BM_RebuildClaimed8000)->Unit(benchmark::kMillisecond);

void BM_RebuildAtBound(benchmark::State& state) {
  const std::vector<std::uint8_t> data = Encode(LargeSeal(picture::kMaxDecodedSealPictureSide));
  if (data.empty()) {
    state.SkipWithError("the picture does not fit a seal record");
    return;
  }
  Run(state, data, true);
}
BENCHMARK(BM_RebuildAtBound)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RebuildDefaultSeal(benchmark::State& state) { Run(state, Encode(picture::DrawDefaultSeal()), true); }
BENCHMARK(BM_RebuildDefaultSeal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
