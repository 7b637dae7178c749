// engine_bench: one frame's preparation (read from the data file, decode,
// compose; no sleeps, no surface) and the BMP decoder alone.
//
// With SV_BENCH_FIXTURES set to a folder, the JPEG and BMP files it times are
// also written there, so that tjbench can time libjpeg-turbo's own decode of
// exactly the same files (see run-with-tjbench.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/FakeSystem.h"
#include "engine/Decoders.h"
#include "engine/Frame.h"
#include "engine/test/EngineTestSupport.h"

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
