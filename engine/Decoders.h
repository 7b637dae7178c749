// The picture decoders. Both refuse a picture that would be decoded at more
// than TBitmap32::kMaxPixels before allocating anything, and throw EPictureRejected for every payload they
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

// A JPEG may be larger than a bitmap as long as the size it is decoded at is
// not: a 12000 x 9000 photo decoded at 1/4 is a 3000 x 2250 bitmap. Beyond this
// many pixels in the file (32768 x 32768) even the scans take too long to read.
inline constexpr std::int64_t kMaxJpegPixels = TBitmap32::kMaxPixels * 16;

// Receives the decoded rows of a JPEG of `size` (as reduced) in order from the
// top, a few at a time: rows first to first + rows.size() - 1, each `size.Width`
// pixels with the X byte 0. The rows are valid only during the call.
using TJpegRows =
    std::function<void(TSize size, std::int32_t first, std::span<const std::uint32_t* const> rows)>;

// How to decode a JPEG, decided once its full size is known.
struct TJpegPlan {
  std::int32_t Denominator = 1;  // 1, 2, 4 or 8 (anything else means 1)
  // When set, the decoded pixels go straight into this bitmap with their top
  // left corner at (X, Y) instead of into the picture bitmap, provided that the
  // reduced picture is exactly W x H and fits there; otherwise they go to the
  // picture bitmap as usual.
  TBitmap32* Into = nullptr;
  std::int32_t X = 0, Y = 0, W = 0, H = 0;
  // Otherwise, when set, the rows go here as they are decoded, a strip of at
  // most 16 rows at a time, and no picture bitmap is made: a large picture then
  // costs only its strip. An exception from it fails the decode.
  TJpegRows Rows;
};

struct TJpegResult {
  TSize Full;   // the picture's size in the file
  bool Direct;  // the pixels went into TJpegPlan::Into or to TJpegPlan::Rows
};

TJpegResult DecodeJpeg(std::span<const std::uint8_t> data, const std::function<TJpegPlan(TSize)>& plan,
                       TBitmap32& picture);

// A JPEG file through libjpeg-turbo. `scaleFor` is given the picture's full size
// once the header has been read and returns the denominator to decode at (1, 2,
// 4 or 8); the picture then holds ceil(full / denominator) pixels along each
// axis, and that reduced size must lie within the pixel limit. Returns the full
// size.
TSize DecodeJpeg(std::span<const std::uint8_t> data, const std::function<std::int32_t(TSize)>& scaleFor,
                 TBitmap32& picture);

}  // namespace sv
