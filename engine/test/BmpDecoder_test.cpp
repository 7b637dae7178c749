/*
 * Checks the BMP decoder from two sides: layouts it must decode exactly, and damaged input it must
 * turn down. Pictures and palette indices are generated, encoded by the test support code,
 * decoded, and compared with a separate calculation of each pixel, so no stored reference images
 * are involved. Damaged input is made by overwriting fields of a good file, cutting it short or
 * writing an RLE stream by hand. The list of layouts serves both the pixel comparison and the
 * truncation test, so a layout added there is covered by both unless it is over 100 pixels wide.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ByteWriter.h"
#include "engine/Decoders.h"
#include "tests/support/DataFiles.h"

namespace sv {
namespace {

using test::TBmpWriteOptions;

struct TBmpCase {
  std::string Name;
  TBmpWriteOptions Options;
  // A width of 35 exercises row ends: 5 bytes padded to 8 at 1 bit, 105 padded to 108 at 24 bits,
  // and a half-used last byte at 4 bits.
  std::int32_t Width = 35, Height = 39;
};

// What a decoder must show for pixel (x, y) of the test picture in that layout.
std::uint32_t Expected(const TBmpCase& c, const test::TRgbPicture& p,
                       const std::vector<std::uint8_t>& indices, std::int32_t x, std::int32_t y) {
  const TBmpWriteOptions& o = c.Options;
  if (o.BitCount <= 8) {
    const std::uint32_t index = indices[static_cast<std::size_t>(y) * p.Width + x];
    // A colour count of 0 means a full palette, so 4 bits then give 16 entries.
    const std::uint32_t entries = o.ColorsUsed ? o.ColorsUsed : 1u << o.BitCount;
    return index < entries ? test::PaletteColor(index) : 0;  // beyond the palette: black
  }
  const std::uint32_t rgb = p.Pixel(x, y);
  // These layouts store 8 bits per channel, so nothing is lost and the source colour must come
  // back exactly.
  if (o.BitCount == 24 || (o.BitCount == 32 && o.Compression == test::bcRgb)) return rgb;
  // 16-bit pixels without masks of their own are 5-5-5, with the top bit unused.
  std::uint32_t red = 0x7C00, green = 0x3E0, blue = 0x1F;
  if (o.Compression == test::bcBitfields) red = o.RedMask, green = o.GreenMask, blue = o.BlueMask;
  // Quantised to the field's width and expanded back to 8 bits.
  auto round = [](std::uint32_t v8, std::uint32_t mask) -> std::uint32_t {
    // A zero mask would make the bit count below undefined and lead to a division by zero.
    if (!mask) return 0;
    // The field's largest value: 0x07E0 shifted down by its 5 trailing zeros gives 63.
    const std::uint32_t max = mask >> __builtin_ctz(mask);
    // Both steps round to nearest. With 5 bits, 200 becomes 6327 / 255 = 24, which expands to 6135
    // / 31 = 197; the decoder has to round the same way to match.
    const std::uint32_t q = (v8 * max + 127) / 255;
    return (q * 255 + max / 2) / max;
  };
  return round(rgb >> 16, red) << 16 | round((rgb >> 8) & 0xFF, green) << 8 | round(rgb & 0xFF, blue);
}

class BmpDecodeTest : public testing::TestWithParam<TBmpCase> {};

TEST_P(BmpDecodeTest, DecodesEveryPixel) {
  const TBmpCase& c = GetParam();
  const test::TRgbPicture p = test::MakePattern(c.Width, c.Height, 3);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.Width) * c.Height);
  // Capped at 8 because a shift by 32 would be undefined; above 8 bits the indices do not affect
  // the expected colours. ColorsUsed is left out on purpose of the range, so short palettes also
  // meet indices past their end.
  const std::uint32_t entries = 1u << std::min<std::uint32_t>(c.Options.BitCount, 8);
  for (std::size_t i = 0; i < indices.size(); ++i)
    // Runs of equal indices mixed with changing ones, so RLE uses both modes.
    indices[i] = static_cast<std::uint8_t>(((i / 7) % 3 == 0 ? i / 7 : i * 5) % entries);
  const std::vector<std::uint8_t> file = test::EncodeBmp(p, indices, c.Options);
  TBitmap32 picture;
  ASSERT_NO_THROW(DecodeBmp(file, picture));
  ASSERT_EQ(picture.Width(), c.Width);
  ASSERT_EQ(picture.Height(), c.Height);
  // Row 0 is the top row whichever way the file stores its rows. The pixel's high byte is masked
  // off, as only the colour counts.
  for (std::int32_t y = 0; y < c.Height; ++y)
    for (std::int32_t x = 0; x < c.Width; ++x)
      ASSERT_EQ(picture.Pixel(x, y) & 0xFFFFFF, Expected(c, p, indices, x, y)) << "at " << x << "," << y;
}

// The masks matter only together with bcBitfields. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores.
TBmpCase Case(std::string name, std::uint32_t header, std::uint32_t bpp,
              test::TBmpCompression compression = test::bcRgb, bool topDown = false,
              std::uint32_t colorsUsed = 0, std::uint32_t r = 0, std::uint32_t g = 0, std::uint32_t b = 0) {
  TBmpCase c;
  c.Name = std::move(name);
  c.Options.HeaderSize = header;
  c.Options.BitCount = bpp;
  c.Options.Compression = compression;
  c.Options.TopDown = topDown;
  c.Options.ColorsUsed = colorsUsed;
  c.Options.RedMask = r;
  c.Options.GreenMask = g;
  c.Options.BlueMask = b;
  return c;
}

std::vector<TBmpCase> AllLayouts() {
  std::vector<TBmpCase> cases;
  for (std::uint32_t header : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    const std::string h = "h" + std::to_string(header);
    for (std::uint32_t bpp : {1u, 4u, 8u, 24u})
      cases.push_back(Case(h + "_bpp" + std::to_string(bpp), header, bpp));
    // The 12-byte header has unsigned 16-bit dimensions and no compression or colour count field,
    // so it cannot express the layouts below.
    if (header == 12) continue;
    for (std::uint32_t bpp : {1u, 4u, 8u, 16u, 24u, 32u})
      cases.push_back(Case(h + "_topdown_bpp" + std::to_string(bpp), header, bpp, test::bcRgb, true));
    cases.push_back(Case(h + "_bpp16", header, 16));
    cases.push_back(Case(h + "_bpp32", header, 32));
    cases.push_back(Case(h + "_rle8", header, 8, test::bcRle8));
    cases.push_back(Case(h + "_rle4", header, 4, test::bcRle4));
    // In the 64-byte OS/2 header, compression value 3 does not mean bit fields.
    if (header != 64) {
      cases.push_back(
          Case(h + "_fields565", header, 16, test::bcBitfields, false, 0, 0xF800, 0x07E0, 0x001F));
      // These masks leave the low byte unused, so a decoder that assumes the usual channel
      // positions fails here.
      cases.push_back(
          Case(h + "_fields32", header, 32, test::bcBitfields, true, 0, 0xFF000000, 0x00FF0000, 0x0000FF00));
      // Ten bits hold more than the 8-bit source, so the round trip is exact: 200 becomes 802 and
      // returns as 200.
      cases.push_back(
          Case(h + "_fields10", header, 32, test::bcBitfields, false, 0, 0x3FF00000, 0x000FFC00, 0x000003FF));
    }
    // A short palette: indices past its end read black.
    cases.push_back(Case(h + "_palette5_bpp8", header, 8, test::bcRgb, false, 5));
    cases.push_back(Case(h + "_palette3_rle4", header, 4, test::bcRle4, false, 3));
  }
  // The smallest picture: one 3-byte pixel and one byte of padding.
  TBmpCase odd = Case("odd_1x1", 40, 24);
  odd.Width = odd.Height = 1;
  cases.push_back(odd);
  // 1366 one-bit pixels take 171 bytes, the last with 6 bits used, padded to 172.
  TBmpCase wide = Case("wide_1366x3_bpp1", 40, 1);
  wide.Width = 1366;
  wide.Height = 3;
  cases.push_back(wide);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpDecodeTest, testing::ValuesIn(AllLayouts()),
                         [](const testing::TestParamInfo<TBmpCase>& info) { return info.param.Name; });

TEST(BmpDecode, RleEscapesStayInsideTheBitmap) {
  // 4 x 2, RLE8: a run longer than the row, a delta far outside, a literal
  // past the right edge, lines beyond the last one; none may write outside.
  TBmpWriteOptions o;
  o.BitCount = 8;
  o.Compression = test::bcRle8;
  const test::TRgbPicture p = test::MakePattern(4, 2);
  std::vector<std::uint8_t> file = test::EncodeBmp(p, std::vector<std::uint8_t>(8, 1), o);
  // The low two bytes of the pixel offset are enough, since the headers and a 256-colour palette
  // stay far below 64 KB.
  const std::size_t pixels = file[10] | (file[11] << 8);
  // Drops the encoder's pixel data but keeps headers and palette, so the hand-written stream below
  // takes its place.
  file.resize(pixels);
  for (std::uint8_t b : {200, 2,                        // run of 200 over a row of 4
                         0,   0,                        // end of line
                         0,   5, 3,   3,   3, 3, 3, 0,  // literal of 5 on a row of 4, padded
                         0,   0, 0,   0,   0, 0,        // lines past the top
                         7,   7,                        // a run there
                         0,   2, 250, 250,              // delta out of the bitmap
                         0,   1})
    file.push_back(b);
  // The file size field at offset 2 has to match the new length, so that the RLE stream is the
  // only unusual thing in the file.
  Patch32(file, 2, static_cast<std::uint32_t>(file.size()));
  TBitmap32 picture;
  ASSERT_NO_THROW(DecodeBmp(file, picture));
  EXPECT_EQ(picture.Width(), 4);
  // RLE rows run from the bottom up, so the first row of the stream is y = 1.
  EXPECT_EQ(picture.Pixel(0, 1) & 0xFFFFFF, test::PaletteColor(2));  // bottom row: the run
  EXPECT_EQ(picture.Pixel(3, 1) & 0xFFFFFF, test::PaletteColor(2));
  EXPECT_EQ(picture.Pixel(0, 0) & 0xFFFFFF, test::PaletteColor(3));  // top row: the literal
  EXPECT_EQ(picture.Pixel(3, 0) & 0xFFFFFF, test::PaletteColor(3));
}

// Malformed files: every one a clear rejection, never a crash or a read outside.
struct TMalformedCase {
  std::string Name;
  std::vector<std::uint8_t> Bytes;
};

std::vector<std::uint8_t> Valid() {
  return test::EncodeBmp24(test::MakePattern(5, 4));
}

// Takes the bytes by value, so the caller's file stays intact and calls can be nested to change
// several fields.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t value) {
  Patch32(b, at, value);
  return b;
}
std::vector<std::uint8_t> With16(std::vector<std::uint8_t> b, std::size_t at, std::uint16_t value) {
  // Low byte first, as BMP stores its numbers.
  b[at] = static_cast<std::uint8_t>(value);
  b[at + 1] = static_cast<std::uint8_t>(value >> 8);
  return b;
}
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> b, std::size_t size) {
  b.resize(size);
  return b;
}

// Each entry spoils one property of a good file, with further edits only where needed to reach it.
// Offsets used: 10 pixel data, 14 header size, 18 width, 22 height, 28 bits per pixel, 30
// compression, 46 colours used. For example, rle_top_down first sets 8 bits and RLE8, so that the
// negative height is what remains to object to.
std::vector<TMalformedCase> Malformed() {
  const std::vector<std::uint8_t> v = Valid();
  return {
      {"empty", {}},
      {"signature_only", {'B', 'M'}},
      {"not_bm", With16(v, 0, 0x4D42 ^ 0x0101)},
      {"cut_in_file_header", Cut(v, 10)},
      {"cut_in_info_header", Cut(v, 30)},
      {"cut_in_pixels", Cut(v, v.size() - 8)},
      {"header_size_0", With(v, 14, 0)},
      {"header_size_41", With(v, 14, 41)},
      {"header_size_huge", With(v, 14, 0xFFFFFFF0)},
      {"width_0", With(v, 18, 0)},
      {"width_negative", With(v, 18, 0xFFFFFFFF)},
      {"height_0", With(v, 22, 0)},
      {"height_int_min", With(v, 22, 0x80000000)},
      {"above_pixel_limit", With(With(v, 18, 100000), 22, 100000)},
      {"wide_overflow", With(With(v, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF)},
      {"bpp_0", With16(v, 28, 0)},
      {"bpp_7", With16(v, 28, 7)},
      {"bpp_64", With16(v, 28, 64)},
      {"compression_jpeg", With(v, 30, 4)},
      {"compression_png", With(v, 30, 5)},
      {"compression_huge", With(v, 30, 0xFFFFFFFF)},
      {"rle8_at_24_bits", With(v, 30, 1)},
      {"rle4_at_24_bits", With(v, 30, 2)},
      {"bitfields_at_24_bits", With(v, 30, 3)},
      {"pixel_offset_past_end", With(v, 10, 0x7FFFFFFF)},
      {"pixel_offset_at_end", With(v, 10, static_cast<std::uint32_t>(v.size()))},
      {"colors_used_huge_palette_cut", Cut(With(With16(v, 28, 8), 46, 0xFFFFFFFF), 60)},
      {"bitfields_masks_cut", Cut(With(With16(v, 28, 32), 30, 3), 56)},
      {"rle_top_down", With(With(With16(v, 28, 8), 30, 1), 22, static_cast<std::uint32_t>(-4))},
  };
}

class BmpMalformedTest : public testing::TestWithParam<TMalformedCase> {};

TEST_P(BmpMalformedTest, RejectsWithAClearError) {
  TBitmap32 picture;
  try {
    DecodeBmp(GetParam().Bytes, picture);
    // FAIL records the failure and returns without throwing, so the handler below sees only the
    // decoder's own rejection. An exception of another type escapes and fails the test too.
    FAIL() << "accepted";
  } catch (const EPictureRejected& error) {
    EXPECT_NE(std::string(error.what()).find("bitmap"), std::string::npos) << error.what();
  }
  // A rejected file must not leave a partly decoded picture behind.
  EXPECT_TRUE(picture.Empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BmpMalformedTest, testing::ValuesIn(Malformed()),
                         [](const testing::TestParamInfo<TMalformedCase>& info) { return info.param.Name; });

// Every truncation of every layout: decoded or rejected, nothing else.
TEST(BmpDecode, EveryTruncationIsSafe) {
  for (const TBmpCase& c : AllLayouts()) {
    if (c.Width > 100) continue;
    const test::TRgbPicture p = test::MakePattern(c.Width, c.Height, 2);
    // Index 1 exists in every palette used, even a two-colour one.
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.Width) * c.Height, 1);
    const std::vector<std::uint8_t> file = test::EncodeBmp(p, indices, c.Options);
    // Seven shares no factor with 2 or 4, so the cuts fall at varying positions within the header
    // fields and pixel groups.
    for (std::size_t size = 0; size < file.size(); size += 7) {
      // A separate buffer of just this size: a read past the cut leaves the buffer instead of
      // quietly finding the rest of the file, which lets a memory checker notice it.
      std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
      TBitmap32 picture;
      try {
        DecodeBmp(cut, picture);
        // A cut file may be accepted, but then at its full width; its pixels are not compared.
        EXPECT_EQ(picture.Width(), c.Width);
      } catch (const EPictureRejected&) {
      }
    }
  }
}

}  // namespace
}  // namespace sv
