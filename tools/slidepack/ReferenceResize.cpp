/*
 * Scales a picture with a Lanczos-3 filter in double precision and measures how far two pictures
 * differ. ReferenceResize works in linear light in two passes, across and then down, each driven
 * by a table of weights made once per axis. Its result can go to Psnr or Ssim beside another
 * picture of the same size. Nothing is kept between calls.
 */
#include "tools/slidepack/ReferenceResize.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sv {

namespace {

// Takes 0 to 255 and returns 0 to 1: 128 becomes about 0.216.
double ToLinear(double v) {
  v /= 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double ToSrgb(double v) {
  // The filter has negative weights, so a sum near a hard edge can fall outside 0 to 1.
  v = std::clamp(v, 0.0, 1.0);
  return 255.0 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
}

double Lanczos3(double x) {
  x = std::abs(x);
  // The formula below would be 0 / 0 at the centre, where its limit is 1.
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// One axis: `count` samples of `stride` apart in `in` become `outCount`.
struct TWeights {
  // First can be negative near the start of an axis; W[o][k] belongs to input sample First[o] + k,
  // which the reader clamps.
  std::vector<int> First;
  std::vector<std::vector<double>> W;
};

TWeights WeightsFor(int inCount, int outCount) {
  TWeights t;
  const double scale = static_cast<double>(inCount) / outCount;
  // A reduction widens the kernel so that it covers all the input: from 400 to 100 samples the
  // scale is 4 and the support 12. An enlargement keeps the support at 3.
  const double support = 3.0 * std::max(scale, 1.0), stretch = std::max(scale, 1.0);
  for (int o = 0; o < outCount; ++o) {
    // Samples sit at the middle of their pixels: at a scale of 4, output 0 is centred on 2.0,
    // between input samples 1 and 2.
    const double centre = (o + 0.5) * scale;
    const int first = static_cast<int>(std::floor(centre - support)),
              last = static_cast<int>(std::ceil(centre + support));
    std::vector<double> w;
    double sum = 0;
    for (int i = first; i <= last; ++i) {
      const double v = Lanczos3((i + 0.5 - centre) / stretch);
      w.push_back(v);
      sum += v;
    }
    // The sampled kernel does not add up to exactly 1; dividing by the sum keeps a flat area at
    // its own value.
    for (double& v : w) v /= sum;
    t.First.push_back(first);
    t.W.push_back(std::move(w));
  }
  return t;
}

}  // namespace

TRgbImage ReferenceResize(const TRgbImage& in, int width, int height) {
  std::vector<double> linear(in.Rgb.size());
  for (std::size_t i = 0; i < in.Rgb.size(); ++i) linear[i] = ToLinear(in.Rgb[i]);
  const TWeights across = WeightsFor(in.Width, width), down = WeightsFor(in.Height, height);
  // Has the new width but still the old height.
  std::vector<double> middle(static_cast<std::size_t>(width) * in.Height * 3);
  for (int y = 0; y < in.Height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (std::size_t k = 0; k < across.W[x].size(); ++k) {
          // Positions beyond an edge repeat the border pixel.
          const int sx = std::clamp(across.First[x] + static_cast<int>(k), 0, in.Width - 1);
          sum += across.W[x][k] * linear[(static_cast<std::size_t>(y) * in.Width + sx) * 3 + c];
        }
        // Stored unclamped, so that overshoot is cut off only once, after the second pass.
        middle[(static_cast<std::size_t>(y) * width + x) * 3 + c] = sum;
      }
  TRgbImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (std::size_t k = 0; k < down.W[y].size(); ++k) {
          const int sy = std::clamp(down.First[y] + static_cast<int>(k), 0, in.Height - 1);
          sum += down.W[y][k] * middle[(static_cast<std::size_t>(sy) * width + x) * 3 + c];
        }
        out.Rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>(std::lround(ToSrgb(sum)));
      }
  return out;
}

double Psnr(const TRgbImage& a, const TRgbImage& b) {
  if (a.Width != b.Width || a.Height != b.Height) throw std::invalid_argument("the pictures differ in size");
  double sum = 0;
  for (std::size_t i = 0; i < a.Rgb.size(); ++i) {
    const double d = static_cast<double>(a.Rgb[i]) - b.Rgb[i];
    sum += d * d;
  }
  // Equal pictures would divide by zero below.
  if (sum == 0) return 99.0;
  // If every byte is off by one, the mean square is 1 and the result about 48.1 dB.
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.Rgb.size())));
}

double Ssim(const TRgbImage& a, const TRgbImage& b) {
  if (a.Width != b.Width || a.Height != b.Height) throw std::invalid_argument("the pictures differ in size");
  auto luma = [](const TRgbImage& p, int x, int y) {
    const std::uint8_t* q = &p.Rgb[(static_cast<std::size_t>(y) * p.Width + x) * 3];
    return 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2];
  };
  const double c1 = 6.5025, c2 = 58.5225;  // (0.01 x 255)^2, (0.03 x 255)^2
  double total = 0;
  int windows = 0;
  // Windows overlap by half: a width of 16 gives starts at 0, 4 and 8. Pixels past the last whole
  // window are not counted.
  for (int wy = 0; wy + 8 <= a.Height; wy += 4)
    for (int wx = 0; wx + 8 <= a.Width; wx += 4) {
      double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
      for (int y = wy; y < wy + 8; ++y)
        for (int x = wx; x < wx + 8; ++x) ma += luma(a, x, y), mb += luma(b, x, y);
      ma /= 64, mb /= 64;
      for (int y = wy; y < wy + 8; ++y)
        for (int x = wx; x < wx + 8; ++x) {
          const double da = luma(a, x, y) - ma, db = luma(b, x, y) - mb;
          va += da * da, vb += db * db, cov += da * db;
        }
      // Divides by 63, one less than the 64 pixels, for the sample variance and covariance.
      va /= 63, vb /= 63, cov /= 63;
      total += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
    }
  // A picture under 8 pixels in either direction has no window and scores 1.
  return windows ? total / windows : 1.0;
}

}  // namespace sv
