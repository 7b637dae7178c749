// The engine's own BMP decoder over fuzzed bytes. It may refuse a payload only
// with EPictureRejected; what it accepts must be a bitmap within the pixel limit.
#include <cstdint>
#include <span>

#include "engine/Bitmap32.h"
#include "engine/Decoders.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::int64_t claimed = sv::fuzz::BmpClaimedPixels(data, size);
  if (claimed > sv::fuzz::kFuzzPixelCap && claimed <= sv::TBitmap32::kMaxPixels) return 0;
  sv::TBitmap32 picture;
  try {
    sv::DecodeBmp(std::span<const std::uint8_t>(data, size), picture);
  } catch (const sv::EPictureRejected&) {
    return 0;
  }
  if (picture.Width() < 0 || picture.Height() < 0 ||
      !sv::TBitmap32::SizeAllowed(picture.Width(), picture.Height()))
    __builtin_trap();
  // Every pixel the decoder claims must be readable memory (ASan checks it).
  std::uint32_t sum = 0;
  for (std::int32_t y = 0; y < picture.Height(); ++y)
    for (std::int32_t x = 0; x < picture.Width(); ++x) sum += picture.Pixel(x, y);
  volatile std::uint32_t sink = sum;
  (void)sink;
  return 0;
}
