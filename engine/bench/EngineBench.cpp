// engine_bench: one frame's preparation (read from the data file, decode,
// compose; no sleeps, no surface), the same on a desk of one and of two
// monitors, and the BMP decoder alone.
//
// With SV_BENCH_FIXTURES set to a folder, the JPEG and BMP files it times are
// also written there, so that tjbench can time libjpeg-turbo's own decode of
// exactly the same files (see run-with-tjbench.sh).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "engine/Decoders.h"
#include "engine/Frame.h"
#include "engine/MemorySurface.h"
#include "engine/OffsetSurface.h"
#include "engine/SaverThread.h"
#include "tests/support/DataFiles.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ManualClock.h"

namespace sv {
namespace {

// A picture with smooth areas and detail, closer to a photograph's mix than a
// plain gradient: gradients plus a pseudo-random texture.
test::TRgbPicture PhotoLike(std::int32_t w, std::int32_t h) {
  test::TRgbPicture p = test::MakePattern(w, h, 5);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < p.Rgb.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const int noise = static_cast<int>((state >> 29) & 0x7) - 4;
    p.Rgb[i] = static_cast<std::uint8_t>(std::clamp(p.Rgb[i] + noise, 0, 255));
  }
  return p;
}

void Save(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const char* dir = std::getenv("SV_BENCH_FIXTURES");
  if (!dir || !*dir) return;
  std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One data file per picture size, made once per process.
class TFixtures {
 public:
  const std::string& JpegFile(std::int32_t w, std::int32_t h) {
    const std::string key = std::to_string(w) + "x" + std::to_string(h);
    auto found = FFiles.find(key);
    if (found != FFiles.end()) return found->second;
    const std::vector<std::uint8_t> jpeg = test::EncodeJpeg(PhotoLike(w, h), {90});
    Save("photo-" + key + ".jpg", jpeg);
    const std::string path = FDir.File("bench-" + key + ".vyr");
    SaverSettings settings = test::PlainSettings();
    settings.ImageSizeMode = 0;  // fit to screen
    test::WriteDataFile(path, settings, {{"photo.jpg", jpeg}});
    return FFiles[key] = path;
  }

 private:
  TTempDir FDir;
  std::map<std::string, std::string> FFiles;
};

TFixtures& Fixtures() {
  static TFixtures fixtures;
  return fixtures;
}

// Arguments: picture width, height; area width, height (the screen is the
// area, or 1024 x 768 behind a preview).
void BM_Frame(benchmark::State& state) {
  const auto pw = static_cast<std::int32_t>(state.range(0)), ph = static_cast<std::int32_t>(state.range(1));
  const auto aw = static_cast<std::int32_t>(state.range(2)), ah = static_cast<std::int32_t>(state.range(3));
  const std::string& path = Fixtures().JpegFile(pw, ph);
  const TSize screen = aw < 300 ? TSize{1024, 768} : TSize{aw, ah};
  const TFrameLayout layout{screen, 0, 0, aw, ah, {0, 0, aw, ah}, 0, 0};
  // As the saver thread does: both bitmaps keep their memory between frames.
  TBitmap32 frame(aw, ah), picture;
  for (auto _ : state) {
    ComposeFrame(path, 0, layout, frame, picture);
    benchmark::DoNotOptimize(frame.Row(0));
  }
  state.SetLabel(std::to_string(pw) + "x" + std::to_string(ph) + " jpeg on " + std::to_string(aw) + "x" +
                 std::to_string(ah));
}

BENCHMARK(BM_Frame)
    ->ArgNames({"pw", "ph", "aw", "ah"})
    ->Args({800, 600, 1024, 768})
    ->Args({800, 600, 1920, 1080})
    ->Args({800, 600, 152, 112})
    ->Args({1920, 1080, 1024, 768})
    ->Args({1920, 1080, 1920, 1080})
    ->Args({1920, 1080, 152, 112})
    ->Args({6000, 4000, 1024, 768})
    ->Args({6000, 4000, 1920, 1080})
    ->Args({6000, 4000, 152, 112})
    ->Unit(benchmark::kMillisecond);

// The same frame with bitmaps made and released on every frame.
void BM_FrameFreshBitmaps(benchmark::State& state) {
  const std::string& path = Fixtures().JpegFile(1920, 1080);
  const TFrameLayout layout{{1920, 1080}, 0, 0, 1920, 1080, {0, 0, 1920, 1080}, 0, 0};
  for (auto _ : state) {
    TBitmap32 frame(1920, 1080), picture;
    ComposeFrame(path, 0, layout, frame, picture);
    benchmark::DoNotOptimize(frame.Row(0));
  }
}
BENCHMARK(BM_FrameFreshBitmaps)->Unit(benchmark::kMillisecond);

// Heap memory in use in MB (glibc's count: the arena's allocated bytes and
// the mapped blocks), whatever the allocator keeps for reuse.
double HeapInUseMb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A desk of `monitors` 1920 x 1080 monitors side by side, one saver thread
// each as the full-screen window runs them (driven here without sleeping),
// random order over two 1920 x 1080 photos, no effect: one iteration is one
// frame on every monitor. Counter: the heap the saver threads hold (frame
// bitmaps, decode buffers), the screen itself not counted.
void BM_MonitorsFrame(benchmark::State& state) {
  const auto monitors = static_cast<std::int32_t>(state.range(0));
  static TTempDir dir;
  const std::string path = dir.File("monitors.vyr");
  if (!std::filesystem::exists(path)) {
    SaverSettings settings = test::PlainSettings();
    settings.ImageSizeMode = 0;  // fit to screen
    settings.SequenceMode = 0;   // random: the monitors share what they show
    test::WriteDataFile(path, settings,
                        {{"a.jpg", test::EncodeJpeg(PhotoLike(1920, 1080), {90})},
                         {"b.jpg", test::EncodeJpeg(PhotoLike(1920, 1080), {90})}});
  }
  TMemorySurface screen(1920 * monitors, 1080);
  test::TManualClock clock;
  const double before = HeapInUseMb();
  auto claims = monitors > 1 ? std::make_shared<TPictureClaims>(monitors) : nullptr;
  std::vector<std::unique_ptr<TOffsetSurface>> parts;
  std::vector<std::unique_ptr<TSaverThread>> threads;
  for (std::int32_t k = 0; k < monitors; ++k) {
    parts.push_back(std::make_unique<TOffsetSurface>(screen, 1920 * k, 0));
    threads.push_back(TSaverThread::CreateUnstarted(path, parts.back().get(), {0, 0, 1920, 1080},
                                                    {1920, 1080}, &clock, TMonitorShare{k, claims}));
  }
  for (auto _ : state)
    for (auto& thread : threads) thread->RunFrame();
  state.counters["engine_mb"] = HeapInUseMb() - before;
  state.SetLabel(std::to_string(monitors) + " x 1920x1080");
}
BENCHMARK(BM_MonitorsFrame)->ArgName("monitors")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Decoding alone, full size, for the comparison with tjbench.
void BM_JpegDecodeFull(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0)), h = static_cast<std::int32_t>(state.range(1));
  const std::vector<std::uint8_t> jpeg = test::EncodeJpeg(PhotoLike(w, h), {90});
  TBitmap32 picture;  // reused, as the saver thread reuses it
  for (auto _ : state) {
    DecodeJpeg(
        jpeg, [](TSize) { return 1; }, picture);
    benchmark::DoNotOptimize(picture.Row(0));
  }
}
BENCHMARK(BM_JpegDecodeFull)
    ->Args({800, 600})
    ->Args({1920, 1080})
    ->Args({6000, 4000})
    ->Unit(benchmark::kMillisecond);

void BM_BmpDecode(benchmark::State& state) {
  const std::vector<std::uint8_t> bmp = test::EncodeBmp24(PhotoLike(1920, 1080));
  Save("photo-1920x1080.bmp", bmp);
  TBitmap32 picture;
  for (auto _ : state) {
    DecodeBmp(bmp, picture);
    benchmark::DoNotOptimize(picture.Row(0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bmp.size()));
}
BENCHMARK(BM_BmpDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sv

BENCHMARK_MAIN();
