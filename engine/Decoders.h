// The picture decoders. Both refuse a picture above TBitmap32::kMaxPixels
// before allocating anything, and throw EPictureRejected for every payload they
// cannot read; neither ever reads or writes outside its buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "engine/Bitmap32.h"
#include "engine/Surface.h"

namespace sv {

// A Windows bitmap file (file header, then a 12-, 40-, 52-, 56-, 64-, 108-
// or 124-byte info header; 1, 4, 8, 16, 24 or 32 bits per pixel; BI_RGB,
// BI_RLE8, BI_RLE4, BI_BITFIELDS; rows bottom-up or top-down).
void DecodeBmp(std::span<const std::uint8_t> data, TBitmap32& picture);

// How to decode a JPEG, decided once its full size is known.
struct TJpegPlan {
  std::int32_t Denominator = 1;  // 1, 2, 4 or 8 (anything else means 1)
  // When set, the decoded pixels go straight into this bitmap with their top
  // left corner at (X, Y) instead of into the picture bitmap, provided that the
  // reduced picture is exactly W x H and fits there; otherwise they go to the
  // picture bitmap as usual.
  TBitmap32* Into = nullptr;
  std::int32_t X = 0, Y = 0, W = 0, H = 0;
};

struct TJpegResult {
  TSize Full;   // the picture's size in the file
  bool Direct;  // the pixels went into TJpegPlan::Into
};

TJpegResult DecodeJpeg(std::span<const std::uint8_t> data, const std::function<TJpegPlan(TSize)>& plan,
                       TBitmap32& picture);

// A JPEG file through libjpeg-turbo. `scaleFor` is given the picture's full size
// once the header has been read and returns the denominator to decode at (1, 2,
// 4 or 8); the picture then holds ceil(full / denominator) pixels along each
// axis. Returns the full size.
TSize DecodeJpeg(std::span<const std::uint8_t> data, const std::function<std::int32_t(TSize)>& scaleFor,
                 TBitmap32& picture);

}  // namespace sv
