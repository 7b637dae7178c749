/*
 * Draws RGB test patterns in memory and turns them into the bytes of a BMP or JPEG file.
 * MakeTestPicture sizes a TTestPicture through its checking constructor and fills it; captions go
 * through DrawText, which places font pixels with Set. The encoders and Quantize332 check the
 * picture first, because its fields are public and may no longer agree. Eight-bit bitmaps and
 * Quantize332 share one pair of palette functions, so both give the same colours. JPEG data passes
 * from EncodeJpeg through EncodeJpegPixels to CompressJpeg, where a libjpeg error ends in a
 * longjmp and becomes an EPictureError one level up.
 */
#include "tools/slidepack/TestPictures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "engine/ByteWriter.h"

namespace sv {

TTestPicture::TTestPicture(int width, int height) {
  // The sides are tested one by one and then as a product, since 16384x16384 passes the side limit
  // but has far more than 40,000,000 pixels. Nothing is allocated until all the tests have passed.
  if (width < 1 || height < 1 || width > kTestPictureMaxSide || height > kTestPictureMaxSide ||
      static_cast<std::int64_t>(width) * height > kTestPictureMaxPixels)
    throw EPictureError("a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                        " is outside 1x1 to " + std::to_string(kTestPictureMaxSide) + "x" +
                        std::to_string(kTestPictureMaxSide) + " (at most " +
                        std::to_string(kTestPictureMaxPixels) + " pixels)");
  Width = width;
  Height = height;
  Rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
}

// Does no bounds check, unlike Set, so the caller must keep x and y inside the picture.
std::array<std::uint8_t, 3> TTestPicture::At(int x, int y) const {
  std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)) * 3;
  return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
}

void TTestPicture::Set(int x, int y, std::array<std::uint8_t, 3> rgb) {
  // Dropping outside pixels is what lets DrawText run over an edge: text that is too large or
  // starts at a negative position is simply clipped.
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)) * 3;
  Rgb[i] = rgb[0];
  Rgb[i + 1] = rgb[1];
  Rgb[i + 2] = rgb[2];
}

namespace {

// Indexed by the value of TPictureKind, so the order here must match the enumerators.
constexpr std::array<std::string_view, 5> kKindNames = {"gradient", "checker", "bars", "noise", "caption"};

// Glyph rows, five pixels each, the leftmost in bit 4.
struct TGlyph {
  char Code;
  std::array<std::uint8_t, 7> Rows;
};

// Searched by Code, so the order of entries does not matter. Letters appear in upper case only,
// because GlyphOf folds lower case before it searches.
constexpr TGlyph kFont[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11110}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'.', {0, 0, 0, 0, 0, 0b01100, 0b01100}},
    {',', {0, 0, 0, 0, 0b01100, 0b00100, 0b01000}},
    {':', {0, 0b01100, 0b01100, 0, 0b01100, 0b01100, 0}},
    {';', {0, 0b01100, 0b01100, 0, 0b01100, 0b00100, 0b01000}},
    {'!', {0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0, 0b00100}},
    {'?', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0, 0b00100}},
    {'-', {0, 0, 0, 0b11111, 0, 0, 0}},
    {'+', {0, 0b00100, 0b00100, 0b11111, 0b00100, 0b00100, 0}},
    {'=', {0, 0, 0b11111, 0, 0b11111, 0, 0}},
    {'/', {0b00001, 0b00010, 0b00010, 0b00100, 0b01000, 0b01000, 0b10000}},
    {'\\', {0b10000, 0b01000, 0b01000, 0b00100, 0b00010, 0b00010, 0b00001}},
    {'(', {0b00010, 0b00100, 0b01000, 0b01000, 0b01000, 0b00100, 0b00010}},
    {')', {0b01000, 0b00100, 0b00010, 0b00010, 0b00010, 0b00100, 0b01000}},
    {'[', {0b01110, 0b01000, 0b01000, 0b01000, 0b01000, 0b01000, 0b01110}},
    {']', {0b01110, 0b00010, 0b00010, 0b00010, 0b00010, 0b00010, 0b01110}},
    {'\'', {0b00100, 0b00100, 0b01000, 0, 0, 0, 0}},
    {'"', {0b01010, 0b01010, 0, 0, 0, 0, 0}},
    {'#', {0b01010, 0b01010, 0b11111, 0b01010, 0b11111, 0b01010, 0b01010}},
    {'%', {0b11000, 0b11001, 0b00010, 0b00100, 0b01000, 0b10011, 0b00011}},
    {'&', {0b01100, 0b10010, 0b10100, 0b01000, 0b10101, 0b10010, 0b01101}},
    {'*', {0, 0b00100, 0b10101, 0b01110, 0b10101, 0b00100, 0}},
    {'_', {0, 0, 0, 0, 0, 0, 0b11111}},
    {'<', {0b00010, 0b00100, 0b01000, 0b10000, 0b01000, 0b00100, 0b00010}},
    {'>', {0b01000, 0b00100, 0b00010, 0b00001, 0b00010, 0b00100, 0b01000}},
};

constexpr std::array<std::uint8_t, 7> kBoxGlyph = {0b11111, 0b10001, 0b10001, 0b10001,
                                                   0b10001, 0b10001, 0b11111};

// Returns a reference into constant tables, so it stays valid after the call. Matching is byte by
// byte: a character of several UTF-8 bytes comes out as one box for each byte.
const std::array<std::uint8_t, 7>& GlyphOf(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const TGlyph& glyph : kFont)
    if (glyph.Code == c) return glyph.Rows;
  return kBoxGlyph;
}

// A cell is the 5x7 glyph plus one blank column on the right and one blank row below, which
// separate letters and lines.
constexpr int kCellWidth = 6;
constexpr int kCellHeight = 8;

// Maps 0..max onto 0..255, so the last pixel of a gradient reaches full strength. A side of one
// pixel gives max 0, which would divide by zero and yields 0 instead. A value above max would wrap
// in the cast.
std::uint8_t Scaled(int value, int max) {
  return max <= 0 ? 0 : static_cast<std::uint8_t>(value * 255 / max);
}

// xorshift32: small, fast and the same everywhere.
std::uint32_t NextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// The 3-3-2 palette: index bits rrrgggbb.
int PaletteIndex(std::array<std::uint8_t, 3> rgb) {
  // Adding 127 before dividing by 255 rounds to the nearest level. A red of 128 gives (896 + 127)
  // / 255 = 4, which PaletteColour turns back into 145.
  int r = (rgb[0] * 7 + 127) / 255, g = (rgb[1] * 7 + 127) / 255, b = (rgb[2] * 3 + 127) / 255;
  return r << 5 | g << 2 | b;
}

// Three-bit levels become 0, 36, 72, 109, 145, 182, 218 and 255, two-bit ones 0, 85, 170 and 255.
// Each of these maps back to its own level in PaletteIndex, so quantizing twice changes nothing
// more.
std::array<std::uint8_t, 3> PaletteColour(int index) {
  return {static_cast<std::uint8_t>(((index >> 5) & 7) * 255 / 7),
          static_cast<std::uint8_t>(((index >> 2) & 7) * 255 / 7),
          static_cast<std::uint8_t>((index & 3) * 255 / 3)};
}

// Rejects a default-constructed picture and one whose size fields were changed without its buffer.
// The encoders rely on this, as At and the JPEG row pointers read without checks.
void CheckPicture(const TTestPicture& picture) {
  if (picture.Width < 1 || picture.Height < 1 ||
      picture.Rgb.size() !=
          static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height) * 3)
    throw EPictureError("the picture has no pixels or a pixel buffer of the wrong size");
}

}  // namespace

// The match is exact, including case. On failure `kind` keeps its old value.
bool ParsePictureKind(std::string_view name, TPictureKind& kind) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) {
      kind = static_cast<TPictureKind>(i);
      return true;
    }
  return false;
}

std::string_view PictureKindName(TPictureKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

// The longest line decides the width: "AB\nC" at scale 1 is 2 * 6 - 1 = 11 pixels. Text without
// any glyph cell, such as a lone line break, is 0 wide.
int TextWidth(std::string_view text, int scale) {
  std::size_t longest = 0, line = 0;
  for (char c : text) {
    line = c == '\n' ? 0 : line + 1;
    longest = std::max(longest, line);
  }
  // The last glyph needs no spacing column after it.
  return longest == 0 ? 0 : (static_cast<int>(longest) * kCellWidth - 1) * scale;
}

// One line is 7 pixels high at scale 1 and two are 15, as the last line needs no gap below. A
// trailing line break counts as a further, empty line.
int TextHeight(std::string_view text, int scale) {
  if (text.empty()) return 0;
  int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return (lines * kCellHeight - 1) * scale;
}

void DrawText(TTestPicture& picture, int x, int y, std::string_view text, int scale,
              std::array<std::uint8_t, 3> rgb) {
  int penX = x, penY = y;
  for (char c : text) {
    if (c == '\n') {
      penX = x;
      penY += kCellHeight * scale;
      continue;
    }
    const auto& rows = GlyphOf(c);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        // Shifts the wanted column down to bit 0: column 0 reads bit 4, the leftmost pixel, and
        // column 4 reads bit 0. Clear bits are skipped, so the background shows through.
        if (!(rows[static_cast<std::size_t>(row)] >> (4 - col) & 1)) continue;
        // One font pixel becomes a block of `scale` by `scale` picture pixels.
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            picture.Set(penX + col * scale + dx, penY + row * scale + dy, rgb);
      }
    penX += kCellWidth * scale;
  }
}

TTestPicture MakeTestPicture(TPictureKind kind, int width, int height, std::string_view text,
                             std::uint32_t seed) {
  // The constructor throws on a bad size, so everything below can count on both sides being at
  // least 1.
  TTestPicture p(width, height);
  switch (kind) {
    case pkGradient:
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.Set(x, y, {Scaled(x, width - 1), Scaled(y, height - 1), 96});
      break;
    case pkChecker: {
      // A 320x240 picture gets cells of 20 pixels. Below 12 pixels the division gives 0, and the
      // minimum of 1 keeps the divisions by `cell` valid.
      int cell = std::max(1, std::min(width, height) / 12);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // Neighbouring cells differ by one in the sum, so its parity alternates both across and
          // down.
          bool white = ((x / cell) + (y / cell)) % 2 == 0;
          p.Set(x, y,
                white ? std::array<std::uint8_t, 3>{255, 255, 255} : std::array<std::uint8_t, 3>{0, 0, 128});
        }
      break;
    }
    case pkBars: {
      static constexpr std::array<std::array<std::uint8_t, 3>, 8> kBars = {{{255, 255, 255},
                                                                            {255, 255, 0},
                                                                            {0, 255, 255},
                                                                            {0, 255, 0},
                                                                            {255, 0, 255},
                                                                            {255, 0, 0},
                                                                            {0, 0, 255},
                                                                            {0, 0, 0}}};
      // x * 8 / width stays within 0..7 because x is less than width. Where 8 does not divide the
      // width, bars differ by a pixel: at width 20 the first covers x 0 to 2 and the second 3 to
      // 4.
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          p.Set(x, y, kBars[static_cast<std::size_t>(static_cast<std::int64_t>(x) * 8 / width)]);
      break;
    }
    case pkNoise: {
      // Zero would leave the generator stuck and the picture black, so it is swapped for a fixed
      // nonzero value.
      std::uint32_t state = seed ? seed : 0x9E3779B9u;
      // Each channel takes its own random step and keeps the top eight bits, so the result depends
      // on buffer order as well as on the seed.
      for (std::uint8_t& byte : p.Rgb) byte = static_cast<std::uint8_t>(NextRandom(state) >> 24);
      break;
    }
    case pkCaption: {
      // Green runs from 32 at the left to 32 + 255 / 3 = 117 at the right.
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          p.Set(x, y, {16, static_cast<std::uint8_t>(32 + Scaled(x, width - 1) / 3), 96});
      std::string caption =
          text.empty() ? std::to_string(width) + "x" + std::to_string(height) : std::string(text);
      int scale = 1;
      // Grows the scale while the next one still fits in nine tenths of both sides. For "320x240"
      // on 320x240 the width is 41 * scale against a limit of 288, so it stops at 7. The caption
      // is never empty here, so its height grows with the scale and the loop ends.
      while (TextWidth(caption, scale + 1) <= width * 9 / 10 &&
             TextHeight(caption, scale + 1) <= height * 9 / 10)
        ++scale;
      // If even scale 1 is too large, these positions may be negative and the text is cut at the
      // edges.
      int x = (width - TextWidth(caption, scale)) / 2, y = (height - TextHeight(caption, scale)) / 2;
      DrawText(p, x, y, caption, scale, {255, 255, 255});
      break;
    }
  }
  return p;
}

// Works on a copy, replacing each pixel by the palette colour that the 8-bit branch of EncodeBmp
// would select for it.
TTestPicture Quantize332(const TTestPicture& picture) {
  CheckPicture(picture);
  TTestPicture out = picture;
  for (int y = 0; y < out.Height; ++y)
    for (int x = 0; x < out.Width; ++x) out.Set(x, y, PaletteColour(PaletteIndex(out.At(x, y))));
  return out;
}

std::vector<std::uint8_t> EncodeBmp(const TTestPicture& picture, TBmpOptions options) {
  CheckPicture(picture);
  int bpp = options.BitsPerPixel;
  if (bpp != 8 && bpp != 24 && bpp != 32)
    throw EPictureError("a bitmap has 8, 24 or 32 bits per pixel, not " + std::to_string(bpp));
  // BMP rows are padded to a multiple of four bytes. Five pixels at 24 bits are 120 bits: (120 +
  // 31) / 32 = 4 words, or 16 bytes for 15 bytes of pixels.
  const std::uint32_t stride =
      ((static_cast<std::uint32_t>(picture.Width) * static_cast<std::uint32_t>(bpp) + 31) / 32) * 4;
  const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(picture.Height);
  const std::uint32_t paletteSize = bpp == 8 ? 256 * 4 : 0;
  // File header, info header, then the palette if there is one: pixels start at byte 54, or at
  // 1078 with 8 bits per pixel.
  const std::uint32_t dataOffset = 14 + 40 + paletteSize;

  std::vector<std::uint8_t> out;
  out.reserve(dataOffset + imageSize);
  out.push_back('B');
  out.push_back('M');
  Put32(out, dataOffset + imageSize);
  Put32(out, 0);  // two reserved words
  Put32(out, dataOffset);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(picture.Width));
  // A negative height marks top-down rows. The cast keeps its two's complement bits, so -240 is
  // written as 0xFFFFFF10.
  Put32(out, static_cast<std::uint32_t>(options.TopDown ? -picture.Height : picture.Height));
  Put16(out, 1);  // planes
  Put16(out, static_cast<std::uint32_t>(bpp));
  Put32(out, 0);  // BI_RGB
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dpi, in pixels per metre
  Put32(out, 2835);
  Put32(out, bpp == 8 ? 256 : 0);
  Put32(out, 0);
  if (bpp == 8)
    for (int i = 0; i < 256; ++i) {
      // Palette entries are stored as blue, green, red and a zero byte. Entry i must be the colour
      // of index i, as the pixels below are written as PaletteIndex values.
      auto c = PaletteColour(i);
      out.insert(out.end(), {c[2], c[1], c[0], 0});
    }
  for (int row = 0; row < picture.Height; ++row) {
    // Without TopDown the last picture row is written first, the usual BMP order.
    int y = options.TopDown ? row : picture.Height - 1 - row;
    std::size_t rowStart = out.size();
    for (int x = 0; x < picture.Width; ++x) {
      auto c = picture.At(x, y);
      if (bpp == 8) {
        out.push_back(static_cast<std::uint8_t>(PaletteIndex(c)));
      } else {
        out.insert(out.end(), {c[2], c[1], c[0]});
        if (bpp == 32) out.push_back(0);
      }
    }
    // Fills the row with zeros up to the stride, so that the sizes already written in the headers
    // hold.
    out.resize(rowStart + stride, 0);
  }
  return out;
}

namespace {

// Pub has to stay the first member: libjpeg only knows the address of Pub, and OnJpegError casts
// it back to the whole struct.
struct TJpegErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// the library's error state is still at hand.
void OnJpegError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->Message);
  std::longjmp(manager->Jump, 1);
}

// Takes the place of libjpeg's default handler, which prints messages to stderr.
void IgnoreJpegMessage(j_common_ptr) {}

// libjpeg reports errors through longjmp; only plain C objects live in this
// frame, so jumping out of the library skips no destructor.
bool CompressJpeg(int width, int height, const std::uint8_t* pixels, const TJpegOptions& options,
                  unsigned char** out, unsigned long* outSize, char* message) {
  jpeg_compress_struct cinfo;
  TJpegErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.Pub);
  errors.Pub.error_exit = OnJpegError;
  errors.Pub.output_message = IgnoreJpegMessage;
  // setjmp returns 0 when first called and 1 after OnJpegError jumps back. It has to run before
  // the first library call that can fail, or the jump would have no valid target.
  if (setjmp(errors.Jump)) {
    // The text is copied out because `errors` ends with this function.
    std::memcpy(message, errors.Message, JMSG_LENGTH_MAX);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = options.Grayscale ? 1 : 3;
  cinfo.in_color_space = options.Grayscale ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also overwrite earlier
  // settings, so quality, sampling and progression must follow, all before jpeg_start_compress.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.Quality, TRUE);
  // The default samples colour at half resolution both ways; factors of 1 for every component keep
  // it full. Grey has no colour components to change.
  if (options.FullChroma && !options.Grayscale)
    for (int c = 0; c < cinfo.num_components; ++c)
      cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (options.Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * (options.Grayscale ? 1 : 3);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
  // row. Rows are packed, with no padding between them.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + rowBytes * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const TTestPicture& picture, TJpegOptions options) {
  CheckPicture(picture);
  if (options.Quality < 1 || options.Quality > 100)
    throw EPictureError("a JPEG quality is 1 to 100, not " + std::to_string(options.Quality));
  // Declared outside the branch so that the grey pixels outlive the call that reads them.
  std::vector<std::uint8_t> gray;
  if (options.Grayscale) {
    gray.resize(static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height));
    for (std::size_t i = 0; i < gray.size(); ++i) {
      const std::uint8_t* p = &picture.Rgb[i * 3];
      // The weights add up to 1000 and 500 rounds the result: pure red gives (76245 + 500) / 1000
      // = 76, and white stays 255.
      gray[i] = static_cast<std::uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000);
    }
  }
  return EncodeJpegPixels(picture.Width, picture.Height, options.Grayscale ? gray.data() : picture.Rgb.data(),
                          options);
}

std::vector<std::uint8_t> EncodeJpegPixels(int width, int height, const std::uint8_t* pixels,
                                           TJpegOptions options) {
  // Checked here too, as this function can be called directly. The length of `pixels` is not known
  // here, so the caller must supply width * height * 3 bytes, or width * height for grey.
  if (options.Quality < 1 || options.Quality > 100)
    throw EPictureError("a JPEG quality is 1 to 100, not " + std::to_string(options.Quality));
  if (width < 1 || height < 1 || width > 65500 || height > 65500)
    throw EPictureError("a JPEG is 1 to 65500 pixels wide and high, not " + std::to_string(width) + "x" +
                        std::to_string(height));
  // A null buffer and zero size tell jpeg_mem_dest to allocate the output itself.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  bool ok = CompressJpeg(width, height, pixels, options, &buffer, &size, message);
  std::vector<std::uint8_t> out;
  // Copies only `size` bytes, since the library's buffer may be larger than the finished file.
  if (ok && buffer) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) throw EPictureError(std::string("JPEG compression failed: ") + message);
  return out;
}

}  // namespace sv
