/*
 * Checks the test-picture generator and its BMP and JPEG encoders by reading their output back and
 * comparing pixels. ReadBmp parses BMP bytes by hand, so those comparisons are exact, while
 * DecodeJpeg goes through libjpeg and its lossy result is judged by mean brightness error. The
 * remaining tests pin single pixels, glyph rows, text measurements, caption placement and the
 * requests that must throw EPictureError. The round-trip tests share one table of picture sizes.
 */
#include "tools/slidepack/TestPictures.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace sv {
namespace {

// Reads four bytes, lowest first; the caller must keep at + 3 inside the buffer. The top byte is
// cast before shifting because 0x80 << 24 does not fit a signed int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// An independent reader of exactly what EncodeBmp promises to write.
TTestPicture ReadBmp(const std::vector<std::uint8_t>& b) {
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(U32(b, 2), b.size());
  std::uint32_t offset = U32(b, 10);
  EXPECT_EQ(U32(b, 14), 40u);
  int width = static_cast<int>(U32(b, 18));
  // The cast brings back the sign: a negative height marks rows stored top to bottom, a positive
  // one rows stored bottom to top.
  int height = static_cast<int>(U32(b, 22));
  int bpp = b[28] | b[29] << 8;
  EXPECT_EQ(U32(b, 30), 0u);
  bool topDown = height < 0;
  height = std::abs(height);
  // Rows are padded to a multiple of four bytes. Width 17 at 24 bpp has 51 pixel bytes: (408 + 31)
  // / 32 = 13 words, so the stride is 52.
  std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
  EXPECT_EQ(b.size(), offset + stride * static_cast<std::size_t>(height));
  TTestPicture p(width, height);
  for (int row = 0; row < height; ++row) {
    int y = topDown ? row : height - 1 - row;
    const std::uint8_t* line = b.data() + offset + stride * static_cast<std::size_t>(row);
    for (int x = 0; x < width; ++x) {
      if (bpp == 8) {
        // The palette follows the 14-byte file header and 40-byte info header, hence 54. Entries
        // take four bytes in blue, green, red order, so index 3 starts at byte 66.
        const std::uint8_t* entry = b.data() + 54 + 4 * line[x];
        p.Set(x, y, {entry[2], entry[1], entry[0]});
      } else {
        // The step is 3 or 4 bytes; at 32 bpp the fourth byte is not looked at.
        const std::uint8_t* px = line + x * (bpp / 8);
        p.Set(x, y, {px[2], px[1], px[0]});
      }
    }
  }
  return p;
}

struct TJpegDecodeError {
  // Must stay the first member: OnError gets a pointer to this field and casts it to the whole
  // struct.
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

// libjpeg does not expect error_exit to return, and its default handler ends the process. Jumping
// back into DecodeJpeg turns a decoding error into a false result instead.
void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<TJpegDecodeError*>(cinfo->err)->Jump, 1);
}

// Decodes to RGB; false when libjpeg refuses the data.
bool DecodeJpeg(const std::vector<std::uint8_t>& data, int& width, int& height,
                std::vector<std::uint8_t>& rgb) {
  jpeg_decompress_struct cinfo;
  TJpegDecodeError error;
  cinfo.err = jpeg_std_error(&error.Pub);
  error.Pub.error_exit = OnError;
  // Gives 0 when first called and 1 when OnError jumps here, so it has to run before the libjpeg
  // calls that may fail.
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Has to sit between reading the header, which picks a default, and starting decompression.
  // Grayscale files then also come out as three equal channels, which the buffer size below relies
  // on.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  // jpeg_read_scanlines advances output_scanline itself, which is what ends the loop.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row =
        rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * static_cast<std::size_t>(width) * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Mean absolute difference of the luminance of two RGB buffers: chroma
// subsampling blurs colour edges by design, brightness it keeps.
double MeanLumaError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // The weights add up to 1000, so white gives 255 and pure red 76.245.
  auto luma = [](const std::uint8_t* p) { return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000.0; };
  double sum = 0;
  // Walks by the length of a, so b must be at least as long, and a must hold at least one pixel
  // for the division.
  for (std::size_t i = 0; i < a.size(); i += 3) sum += std::abs(luma(&a[i]) - luma(&b[i]));
  return sum / static_cast<double>(a.size() / 3);
}

// Flips the picture top to bottom. Used only in the failure message of the JPEG test, where a
// mirrored error far below the plain one points to reversed rows.
std::vector<std::uint8_t> Mirrored(const std::vector<std::uint8_t>& rgb, int w, int h) {
  std::vector<std::uint8_t> out(rgb.size());
  std::size_t row = static_cast<std::size_t>(w) * 3;
  for (int y = 0; y < h; ++y)
    std::copy(rgb.begin() + std::ptrdiff_t(row * std::size_t(y)),
              rgb.begin() + std::ptrdiff_t(row * std::size_t(y + 1)),
              out.begin() + std::ptrdiff_t(row * std::size_t(h - 1 - y)));
  return out;
}

// Widths 35 and 17 force row padding in 24-bit BMPs (105 bytes become 108), and 1x1 is the
// smallest picture allowed.
const std::pair<int, int> kSizes[] = {{1, 1}, {35, 39}, {152, 112}, {17, 3}, {640, 480}};
const TPictureKind kKinds[] = {pkGradient, pkChecker, pkBars, pkNoise, pkCaption};

TEST(TestPictures, BmpHoldsThePixelsAtEveryDepth) {
  for (TPictureKind kind : kKinds)
    for (auto [w, h] : kSizes)
      for (int bpp : {24, 32, 8})
        for (bool topDown : {false, true}) {
          SCOPED_TRACE(std::string(PictureKindName(kind)) + " " + std::to_string(w) + "x" +
                       std::to_string(h) + " bpp " + std::to_string(bpp) + (topDown ? " top-down" : ""));
          TTestPicture picture = MakeTestPicture(kind, w, h);
          TTestPicture read = ReadBmp(EncodeBmp(picture, {bpp, topDown}));
          ASSERT_EQ(read.Width, w);
          ASSERT_EQ(read.Height, h);
          EXPECT_EQ(read.Rgb, bpp == 8 ? Quantize332(picture).Rgb : picture.Rgb);
        }
}

TEST(TestPictures, JpegDecodesCloseToThePicture) {
  struct TCase {
    TJpegOptions Options;
    double MaxError;
  };
  const TCase cases[] = {{{95, false, false}, 6.0}, {{75, false, true}, 12.0}, {{90, true, false}, 6.0}};
  for (TPictureKind kind : {pkGradient, pkBars, pkCaption})
    for (auto [w, h] : kSizes)
      for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(PictureKindName(kind)) + " " + std::to_string(w) + "x" + std::to_string(h) +
                     " quality " + std::to_string(c.Options.Quality));
        TTestPicture picture = MakeTestPicture(kind, w, h);
        std::vector<std::uint8_t> file = EncodeJpeg(picture, c.Options);
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        ASSERT_TRUE(DecodeJpeg(file, width, height, rgb));
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        std::vector<std::uint8_t> expected = picture.Rgb;
        if (c.Options.Grayscale)
          for (std::size_t i = 0; i < expected.size(); i += 3) {
            // Adding 500 rounds to nearest: pure red gives (76245 + 500) / 1000 = 76.
            auto y = std::uint8_t((expected[i] * 299 + expected[i + 1] * 587 + expected[i + 2] * 114 + 500) /
                                  1000);
            expected[i] = expected[i + 1] = expected[i + 2] = y;
          }
        // The bound is loose on purpose: it tells a right picture from a
        // wrong one (another pattern, rows upside down, channels swapped).
        EXPECT_LT(MeanLumaError(rgb, expected), c.MaxError)
            << "mirrored: " << MeanLumaError(rgb, Mirrored(expected, w, h));
      }
}

TEST(TestPictures, PatternsAreWhatTheyPromise) {
  TTestPicture g = MakeTestPicture(pkGradient, 35, 39);
  EXPECT_EQ(g.At(0, 0), (std::array<std::uint8_t, 3>{0, 0, 96}));
  EXPECT_EQ(g.At(34, 38), (std::array<std::uint8_t, 3>{255, 255, 96}));

  TTestPicture bars = MakeTestPicture(pkBars, 160, 10);
  EXPECT_EQ(bars.At(0, 5), (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(bars.At(100, 5), (std::array<std::uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(bars.At(159, 5), (std::array<std::uint8_t, 3>{0, 0, 0}));

  TTestPicture checker = MakeTestPicture(pkChecker, 120, 120);
  EXPECT_EQ(checker.At(0, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
  // Ten pixels along one axis changes the colour, ten along both changes it back.
  EXPECT_EQ(checker.At(10, 0), (std::array<std::uint8_t, 3>{0, 0, 128}));
  EXPECT_EQ(checker.At(10, 10), (std::array<std::uint8_t, 3>{255, 255, 255}));

  // The last argument alone decides the noise here: equal values repeat the picture, different
  // ones change it.
  EXPECT_EQ(MakeTestPicture(pkNoise, 31, 7, {}, 5).Rgb, MakeTestPicture(pkNoise, 31, 7, {}, 5).Rgb);
  EXPECT_NE(MakeTestPicture(pkNoise, 31, 7, {}, 5).Rgb, MakeTestPicture(pkNoise, 31, 7, {}, 6).Rgb);
}

TEST(TestPictures, FontDrawsGlyphRows) {
  TTestPicture p(12, 8);
  DrawText(p, 0, 0, "AI", 1, {255, 255, 255});
  // Top row of A is .###. and of I .###.; A's fourth row is full.
  const char* expected[] = {".###...###..", "#...#...#...", "#...#...#...", "#####...#...",
                            "#...#...#...", "#...#...#...", "#...#..###..", "............"};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(p.At(x, y)[0] == 255, expected[y][x] == '#') << x << "," << y;
  EXPECT_EQ(TextWidth("AI", 1), 11);
  // The longest line counts: three glyphs of 5 columns with two 1-column gaps make 17, doubled to
  // 34. Height is two 7-row lines and one gap row, 15 doubled to 30.
  EXPECT_EQ(TextWidth("AI\nABC", 2), 34);
  EXPECT_EQ(TextHeight("AI\nABC", 2), 30);
}

TEST(TestPictures, CaptionIsCentredAndFillsMostOfTheWidth) {
  TTestPicture p = MakeTestPicture(pkCaption, 300, 100, "HELLO");
  // Starting values lie outside the picture, so right stays -1 if no white pixel is found and the
  // assertion below stops the test.
  int left = p.Width, right = -1;
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x)
      if (p.At(x, y) == std::array<std::uint8_t, 3>{255, 255, 255}) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(right, 0);
  // Compares left and right margins; an odd remainder cannot be split evenly, so a difference of
  // one pixel passes.
  EXPECT_LE(std::abs(left - (p.Width - 1 - right)), 1);
  EXPECT_GE(right - left + 1, p.Width / 2);
}

TEST(TestPictures, BadRequestsAreErrors) {
  EXPECT_THROW(TTestPicture(0, 5), EPictureError);
  EXPECT_THROW(TTestPicture(5, -1), EPictureError);
  EXPECT_THROW(TTestPicture(kTestPictureMaxSide + 1, 1), EPictureError);
  // Each side is within the limit by itself, so this must be refused for the two combined.
  EXPECT_THROW(TTestPicture(kTestPictureMaxSide, kTestPictureMaxSide), EPictureError);
  TTestPicture p = MakeTestPicture(pkGradient, 4, 4);
  EXPECT_THROW(EncodeBmp(p, {16, false}), EPictureError);
  EXPECT_THROW(EncodeJpeg(p, {0, false, false}), EPictureError);
  EXPECT_THROW(EncodeJpeg(TTestPicture(), {}), EPictureError);
}

}  // namespace
}  // namespace sv
