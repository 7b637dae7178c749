// Picture files for tests, made in memory: bitmaps in every header size,
// depth and compression the decoder reads, JPEGs through libjpeg's compressor,
// and Exif segments to put in them. Native tests, benchmarks and the fuzz
// seeds share them, so that no test depends on image files from outside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sv::test {

// An RGB picture with a recognisable pattern: red across, green down, blue from
// the seed, so that every pixel of a small picture differs from its neighbours.
struct TRgbPicture {
  std::int32_t Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgb;  // R, G, B per pixel, rows top-down

  std::uint32_t Pixel(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* p = &Rgb[3 * (static_cast<std::size_t>(y) * Width + x)];
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
};

TRgbPicture MakePattern(std::int32_t w, std::int32_t h, std::uint32_t seed = 1);
// A flat colour: JPEG reproduces it almost exactly, so pixel tests stay simple.
TRgbPicture MakeFlat(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b);

struct TJpegWriteOptions {
  int Quality = 95;
  bool Grayscale = false;
  bool Progressive = false;
  bool FullChroma = false;  // colour at full resolution (4:4:4) instead of 4:2:0
  int RestartRows = 0;      // a restart marker every this many rows of blocks; 0: none
};

std::vector<std::uint8_t> EncodeJpeg(const TRgbPicture& p, TJpegWriteOptions options = {});
// A flat CMYK JPEG of w x h with the given stored channel values (as Adobe's
// writers store them, inverted: 255 means no ink).
std::vector<std::uint8_t> EncodeCmykJpeg(std::int32_t w, std::int32_t h, std::array<std::uint8_t, 4> cmyk);

enum TBmpCompression : std::uint32_t { bcRgb = 0, bcRle8 = 1, bcRle4 = 2, bcBitfields = 3 };

struct TBmpWriteOptions {
  std::uint32_t HeaderSize = 40;  // 12, 40, 52, 56, 64, 108, 124
  std::uint32_t BitCount = 24;
  TBmpCompression Compression = bcRgb;
  bool TopDown = false;
  std::uint32_t ColorsUsed = 0;                            // stored count; 0 means 2^bpp entries are written
  std::uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;  // bit fields
};

// The colour of palette entry i of the test palettes (distinct for every i).
std::uint32_t PaletteColor(std::uint32_t i);

// A bitmap file of `indices` (bpp <= 8) or of `p` (bpp > 8) in the layout that
// `o` asks for; RLE data is written with runs (of one colour, and at 4 bits of
// two colours in turn) and literal stretches.
std::vector<std::uint8_t> EncodeBmp(const TRgbPicture& p, const std::vector<std::uint8_t>& indices,
                                    const TBmpWriteOptions& o);
// A 24-bit bottom-up bitmap of `p`.
std::vector<std::uint8_t> EncodeBmp24(const TRgbPicture& p);

// A TIFF block (the body of an Exif segment) whose first directory holds one
// tag: `tag` of `type` with `count` values, the first of which is `value`.
struct TExifTag {
  bool BigEndian = false;
  std::uint16_t Tag = 0x0112;
  std::uint16_t Type = 3;  // SHORT
  std::uint32_t Count = 1;
  std::uint16_t Value = 1;
};
std::vector<std::uint8_t> ExifTiff(const TExifTag& t);

// `jpeg` with an APP1 segment of `body` (after "Exif\0\0" unless `identifier`
// says otherwise) inserted right after its SOI marker.
std::vector<std::uint8_t> WithApp1(const std::vector<std::uint8_t>& jpeg,
                                   const std::vector<std::uint8_t>& body,
                                   const std::string& identifier = std::string("Exif\0\0", 6));
// `jpeg` tagged with Exif orientation `value`.
std::vector<std::uint8_t> WithOrientation(const std::vector<std::uint8_t>& jpeg, std::uint16_t value);

}  // namespace sv::test
