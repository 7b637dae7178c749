// A slow, exact downscale to judge the authoring tool's fast one by: Lanczos-3
// in linear light, in double precision, and the usual measures of how far two
// pictures are apart.
#pragma once

#include <cstdint>
#include <vector>

namespace sv {

// Rows top-down, three bytes a pixel (R, G, B).
struct TRgbImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgb;
};

TRgbImage ReferenceResize(const TRgbImage& in, int width, int height);

// Peak signal-to-noise ratio over all three channels, in dB (99 when equal).
double Psnr(const TRgbImage& a, const TRgbImage& b);
// Mean structural similarity of the luma, over 8x8 windows (1 when equal).
double Ssim(const TRgbImage& a, const TRgbImage& b);

}  // namespace sv
