// Generated pictures for tests and demos: a few recognisable patterns, drawn
// in memory and written as BMP (own writer) or JPEG (libjpeg's compressor),
// so that no test depends on image files or tools from outside.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

enum TPictureKind { pkGradient, pkChecker, pkBars, pkNoise, pkCaption };

// Largest side and pixel count a generated picture may have.
inline constexpr int kTestPictureMaxSide = 16384;
inline constexpr std::int64_t kTestPictureMaxPixels = 40'000'000;

class EPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An RGB picture, rows from top to bottom, three bytes a pixel: R, G, B.
struct TTestPicture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgb;

  TTestPicture() = default;
  TTestPicture(int width, int height);  // black; throws EPictureError outside the limits
  std::array<std::uint8_t, 3> At(int x, int y) const;
  void Set(int x, int y, std::array<std::uint8_t, 3> rgb);  // ignored outside the picture
};

// Picks a kind by its name ("gradient", "checker", "bars", "noise", "caption").
bool ParsePictureKind(std::string_view name, TPictureKind& kind);
std::string_view PictureKindName(TPictureKind kind);

// gradient: red grows to the right, green downwards, blue is constant 96.
// checker: squares of a twelfth of the shorter side, white and dark blue,
//   starting white at the top left.
// bars: eight vertical colour bars, white yellow cyan green magenta red blue black.
// noise: every pixel random, the same for the same seed.
// caption: `text` (default "<width>x<height>") in white, centred and as large
//   as fits, on a dark blue-to-teal background.
TTestPicture MakeTestPicture(TPictureKind kind, int width, int height, std::string_view text = {},
                             std::uint32_t seed = 1);

// The built-in 5x7 font: upper-case letters (lower case is drawn as upper),
// digits, blank and common punctuation; any other character is a box. Each
// glyph takes 6 x 8 cells of `scale` x `scale` pixels; '\n' starts a new line.
void DrawText(TTestPicture& picture, int x, int y, std::string_view text, int scale,
              std::array<std::uint8_t, 3> rgb);
int TextWidth(std::string_view text, int scale);
int TextHeight(std::string_view text, int scale);

struct TBmpOptions {
  int BitsPerPixel = 24;  // 24, 32 (fourth byte 0) or 8 (3-3-2 palette)
  bool TopDown = false;   // rows stored from the top (negative height)
};
// A Windows bitmap file (BITMAPINFOHEADER, uncompressed). Throws EPictureError.
std::vector<std::uint8_t> EncodeBmp(const TTestPicture& picture, TBmpOptions options = {});
// The picture as an 8-bit bitmap holds it: every colour mapped to the nearest
// entry of the 3-3-2 palette.
TTestPicture Quantize332(const TTestPicture& picture);

struct TJpegOptions {
  int Quality = 90;  // 1 to 100
  bool Grayscale = false;
  bool Progressive = false;
  bool FullChroma = false;  // colour at full resolution (4:4:4) instead of 4:2:0
};
// A baseline (or progressive) JFIF file. Throws EPictureError.
std::vector<std::uint8_t> EncodeJpeg(const TTestPicture& picture, TJpegOptions options = {});
// The same for pixels in memory: `width` x `height`, rows top-down, three bytes
// a pixel (R, G, B), or one (grey) with options.Grayscale.
std::vector<std::uint8_t> EncodeJpegPixels(int width, int height, const std::uint8_t* pixels,
                                           TJpegOptions options);

}  // namespace sv
