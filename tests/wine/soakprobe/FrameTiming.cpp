#include "tests/wine/soakprobe/FrameTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/Bitmap32.h"
#include "engine/Decoders.h"
#include "engine/Frame.h"

namespace sv::bench {

namespace {

template <typename TRun>
void Time(const char* what, long runs, TRun run) {
  run();  // warm-up: caches, the first allocation's page faults
  std::vector<double> ms;
  for (long i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s runs=%ld median_ms=%.3f min_ms=%.3f\n", what, runs, ms.empty() ? 0 : ms[ms.size() / 2],
              ms.empty() ? 0 : ms.front());
  std::fflush(stdout);
}

}  // namespace

int TimeDecode(const std::string& path, long runs) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (jpeg.empty()) {
    std::printf("error=cannot read %s\n", path.c_str());
    return 3;
  }
  // Kept from run to run, as the saver thread keeps its picture bitmap.
  TBitmap32 picture;
  Time("decode", runs, [&] {
    DecodeJpeg(
        jpeg, [](TSize) { return 1; }, picture);
  });
  return 0;
}

int TimeFrame(const std::string& path, int index, int areaWidth, int areaHeight, int screenWidth,
              int screenHeight, long runs) {
  const TFrameLayout layout{{screenWidth, screenHeight},   0, 0, areaWidth, areaHeight,
                            {0, 0, areaWidth, areaHeight}, 1, 0};
  // The frame bitmap, the picture bitmap and the payload buffer kept from run
  // to run, as the saver thread keeps them.
  TBitmap32 frame(areaWidth, areaHeight);
  TFrameBuffers buffers;
  Time("frame", runs, [&] { ComposeFrame(path, index, layout, frame, buffers); });
  return 0;
}

int TimeAlloc(int megabytes, long runs) {
  const std::size_t words = static_cast<std::size_t>(megabytes) * 1024 * 1024 / 4;
  volatile std::uint32_t sink = 0;
  Time("alloc", runs, [&] {
    std::vector<std::uint32_t> buffer(words);
    for (std::size_t i = 0; i < words; i += 1024) buffer[i] = static_cast<std::uint32_t>(i);
    sink = sink + buffer[words / 2];
  });
  return 0;
}

}  // namespace sv::bench
