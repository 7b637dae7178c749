// The JPEG path of a frame: libjpeg-turbo behind the engine's error manager,
// the reduced-scale choice, placement and the stretch onto the frame. The
// input is the JPEG payload itself, so that plain .jpg files are seeds; the
// input's length picks one of four layouts (full screen or preview, "Original"
// or "Fit to screen"), so each seed is tried in each as the fuzzer trims it.
#include <cstdint>
#include <span>

#include "engine/Bitmap32.h"
#include "engine/Decoders.h"
#include "engine/Frame.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

sv::TFrameLayout LayoutFor(std::size_t size) {
  // A 320x240 screen keeps each frame cheap; the preview is the real 152x112.
  const bool preview = (size & 1) != 0;
  const std::int32_t w = preview ? 152 : 320;
  const std::int32_t h = preview ? 112 : 240;
  return sv::TFrameLayout{{320, 240}, 0, 0, w, h, {0, 0, w, h}, (size & 2) ? 2 : 1, 0x00336699};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::int64_t claimed = sv::fuzz::JpegClaimedPixels(data, size);
  // Pictures the engine decodes at a reduced scale may be far larger than a
  // bitmap; they are as slow to read as their full size says.
  if (claimed > sv::fuzz::kFuzzPixelCap && claimed <= sv::kMaxJpegPixels) return 0;
  const sv::TFrameLayout layout = LayoutFor(size);
  sv::TBitmap32 frame(layout.AreaWidth, layout.AreaHeight);
  try {
    sv::ComposePicture(std::span<const std::uint8_t>(data, size), "fuzz.jpg", layout, frame);
  } catch (const sv::EPictureRejected&) {
    return 0;
  }
  // The decoder on its own, at the scale its first call does not choose.
  sv::TBitmap32 picture;
  try {
    sv::TSize full = sv::DecodeJpeg(
        std::span<const std::uint8_t>(data, size), [](sv::TSize) { return 8; }, picture);
    if (full.Width <= 0 || full.Height <= 0) __builtin_trap();
    if (picture.Width() != (full.Width + 7) / 8 || picture.Height() != (full.Height + 7) / 8)
      __builtin_trap();
  } catch (const sv::EPictureRejected&) {
  }
  return 0;
}
