// Decoding the pictures that slidepack takes in (JPEG, PNG, BMP, GIF, WebP, TIFF)
// into plain RGB, each through its own library.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/Surface.h"

namespace sv {

// A picture the library refused; the message is its reason, without the file.
class EInputPicture : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Rows top-down, three bytes a pixel: R, G, B.
struct TRgbPicture {
  std::int32_t Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgb;
  void SetSize(std::int32_t width, std::int32_t height);  // black; checks kMaxDecodedPixels
};

// No input is decoded to more pixels than this (a 108-megapixel phone photo
// is), so that a hostile header cannot make slidepack allocate without bound.
inline constexpr std::int64_t kMaxDecodedPixels = 120'000'000;

// Whether this build reads the format at all (the Windows build leaves the
// PNG, GIF and WebP libraries out).
bool PngSupported();
bool GifSupported();
bool WebpSupported();
bool TiffSupported();

struct TJpegInfo {
  TSize Size;         // as stored, before any orientation
  bool Cmyk = false;  // four channels: CMYK or YCCK
};
TJpegInfo ReadJpegInfo(std::span<const std::uint8_t> data);
// Decoded at 1/denominator of its size (1, 2, 4 or 8) by libjpeg's scaled
// inverse DCT; grey, CMYK and YCCK pictures come out as RGB.
TRgbPicture DecodeJpegRgb(std::span<const std::uint8_t> data, std::int32_t denominator);

// The size of a PNG, GIF or WebP picture from its header, for the memory budget.
TSize ReadPictureSize(std::span<const std::uint8_t> data);

// Transparent and partly transparent pixels are composed over `background`
// (0x00BBGGRR).
TRgbPicture DecodePngRgb(std::span<const std::uint8_t> data, std::uint32_t background);
// The first frame on the picture's own canvas; a GIF's transparent pixels and
// the canvas around the frame take `background`.
TRgbPicture DecodeGifRgb(std::span<const std::uint8_t> data, std::uint32_t background);
// A still WebP picture, lossy or lossless.
TRgbPicture DecodeWebpRgb(std::span<const std::uint8_t> data, std::uint32_t background);
// The first picture of a TIFF file, through libtiff's RGBA conversion (any
// bit depth, palette, CMYK, alpha over `background`).
TRgbPicture DecodeTiffRgb(std::span<const std::uint8_t> data, std::uint32_t background);
// Through the saver's own BMP decoder.
TRgbPicture DecodeBmpRgb(std::span<const std::uint8_t> data);

}  // namespace sv
