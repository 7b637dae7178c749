/*
 * Round trips through the JPEG decoder: helpers build a picture in memory and encode it, and
 * DecodeJpeg turns the bytes back into a bitmap that is compared with the source. Compression is
 * lossy, so colours are compared within a tolerance while sizes must match exactly. Broken input
 * is made by cutting or patching a valid file, and the one failure accepted is EPictureRejected.
 * The closing suites test two decisions made around decoding: which reduction JpegScaleFor picks,
 * and which decoder ComposePicture picks from a file name.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Decoders.h"
#include "engine/Frame.h"
#include "tests/support/DataFiles.h"

namespace sv {
namespace {

// The result is signed so that callers can subtract two channels and take the absolute value;
// unsigned bytes in 32 bits would wrap on a negative difference.
std::int32_t Channel(std::uint32_t p, int shift) {
  return static_cast<std::int32_t>((p >> shift) & 0xFF);
}

// Mean channel difference between a decoded picture and the original.
double MeanError(const TBitmap32& decoded, const test::TRgbPicture& original) {
  double sum = 0;
  // The same (x, y) indexes both pictures, so this holds only for a full-size decode; reduced
  // pictures need the mapping in MaxError.
  for (std::int32_t y = 0; y < decoded.Height(); ++y)
    for (std::int32_t x = 0; x < decoded.Width(); ++x)
      for (int shift : {0, 8, 16})
        sum += std::abs(Channel(decoded.Pixel(x, y), shift) - Channel(original.Pixel(x, y), shift));
  return sum / (3.0 * decoded.Width() * decoded.Height());
}

// Largest channel difference between a decoded picture and the original,
// sampled where the reduced picture's pixel lies.
std::int32_t MaxError(const TBitmap32& decoded, const test::TRgbPicture& original) {
  std::int32_t worst = 0;
  for (std::int32_t y = 0; y < decoded.Height(); ++y)
    for (std::int32_t x = 0; x < decoded.Width(); ++x) {
      // Scales the coordinate back to the original: with 35 columns halved to 18, column 17 reads
      // original column 17 * 35 / 18 = 33.
      const std::int32_t ox = std::min(original.Width - 1, x * original.Width / decoded.Width());
      const std::int32_t oy = std::min(original.Height - 1, y * original.Height / decoded.Height());
      const std::uint32_t a = decoded.Pixel(x, y), b = original.Pixel(ox, oy);
      for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
    }
  return worst;
}

struct TJpegCase {
  // Becomes part of the generated test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  std::string Name;
  std::int32_t Width, Height;
  test::TJpegWriteOptions Options;
  std::int32_t Denominator;
};

class JpegDecodeTest : public testing::TestWithParam<TJpegCase> {};

TEST_P(JpegDecodeTest, DecodesAtTheAskedScale) {
  const TJpegCase& c = GetParam();
  const test::TRgbPicture p = test::MakeFlat(c.Width, c.Height, 200, 120, 40);
  const std::vector<std::uint8_t> jpeg = test::EncodeJpeg(p, c.Options);
  TBitmap32 picture;
  // Starts at zero, so a callback that is never called fails the size checks below.
  TSize seen{};
  // The callback receives the full size and answers with the denominator, so the scale can depend
  // on the picture. The full size is also the return value, whatever the reduction.
  const TSize full = DecodeJpeg(
      jpeg,
      [&](TSize s) {
        seen = s;
        return c.Denominator;
      },
      picture);
  EXPECT_EQ(full.Width, c.Width);
  EXPECT_EQ(full.Height, c.Height);
  EXPECT_EQ(seen.Width, c.Width);
  EXPECT_EQ(seen.Height, c.Height);
  // Only 2, 4 and 8 reduce; anything else decodes at full size.
  const std::int32_t d = c.Denominator == 2 || c.Denominator == 4 || c.Denominator == 8 ? c.Denominator : 1;
  // A reduced size rounds up so that a partial last column or row is kept: 35 x 39 at a half gives
  // 18 x 20.
  EXPECT_EQ(picture.Width(), (c.Width + d - 1) / d);
  EXPECT_EQ(picture.Height(), (c.Height + d - 1) / d);
  // Grey encoding discards the colour, so comparing with the coloured source would fail; only the
  // equality of the channels is checked.
  if (c.Options.Grayscale) {
    // Luma of (200, 120, 40): every channel the same grey.
    const std::uint32_t px = picture.Pixel(0, 0);
    EXPECT_EQ(Channel(px, 0), Channel(px, 8));
    EXPECT_EQ(Channel(px, 8), Channel(px, 16));
  } else {
    // A flat source keeps its colour at any reduction, so the small tolerance has to cover coding
    // loss alone.
    EXPECT_LE(MaxError(picture, p), 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDecodeTest,
                         testing::Values(TJpegCase{"full", 35, 39, {}, 1}, TJpegCase{"half", 35, 39, {}, 2},
                                         TJpegCase{"quarter", 152, 112, {}, 4},
                                         TJpegCase{"eighth", 800, 600, {}, 8},
                                         TJpegCase{"progressive", 64, 48, {95, false, true}, 1},
                                         TJpegCase{"grey", 64, 48, {95, true, false}, 1},
                                         TJpegCase{"odd_denominator_means_full", 16, 16, {}, 3}),
                         [](const testing::TestParamInfo<TJpegCase>& info) { return info.param.Name; });

TEST(JpegDecode, PatternSurvives) {
  const test::TRgbPicture p = test::MakePattern(96, 64);
  TBitmap32 picture;
  DecodeJpeg(
      test::EncodeJpeg(p, {98}), [](TSize) { return 1; }, picture);
  ASSERT_EQ(picture.Width(), 96);
  // The mean is used because single pixels of a pattern may stray further than a limit on the
  // worst one would allow.
  EXPECT_LE(MeanError(picture, p), 6.0);  // lossy, but the same picture
}

struct TCmykCase {
  // C, M, Y, K as stored, inverted: 255 means no ink. With K at 128, 200 becomes 200 * 128 / 255 =
  // 100, which is the 0x64 in the second case.
  std::array<std::uint8_t, 4> Stored;
  std::uint32_t Expected;  // 0x00RRGGBB, each channel stored x K / 255
};

class JpegCmykTest : public testing::TestWithParam<TCmykCase> {};

TEST_P(JpegCmykTest, InvertedCmykBecomesRgb) {
  TBitmap32 picture;
  DecodeJpeg(
      test::EncodeCmykJpeg(24, 16, GetParam().Stored), [](TSize) { return 1; }, picture);
  ASSERT_EQ(picture.Width(), 24);
  // A pixel from the middle of the 24 x 16 picture.
  const std::uint32_t px = picture.Pixel(12, 8);
  EXPECT_EQ(px >> 24, 0u);
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(Channel(px, shift), Channel(GetParam().Expected, shift), 3) << "shift " << shift;
}

INSTANTIATE_TEST_SUITE_P(Colours, JpegCmykTest,
                         testing::Values(TCmykCase{{200, 100, 50, 255}, 0x00C86432},
                                         TCmykCase{{200, 100, 50, 128}, 0x00643219},
                                         TCmykCase{{255, 255, 255, 0}, 0x00000000},
                                         TCmykCase{{255, 255, 255, 255}, 0x00FFFFFF}));

struct TBadJpeg {
  std::string Name;
  std::vector<std::uint8_t> Bytes;
};

std::vector<std::uint8_t> ValidJpeg() {
  return test::EncodeJpeg(test::MakePattern(40, 30));
}

// The offset of the first byte after marker `marker` (0xFFxx) in a JPEG.
std::size_t After(const std::vector<std::uint8_t>& j, std::uint8_t marker) {
  // Adding to i rather than subtracting from size() keeps an empty vector from wrapping round. A
  // match gives at least 2, so 0 can only mean that the marker is absent.
  for (std::size_t i = 0; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == marker) return i + 2;
  return 0;
}

std::vector<TBadJpeg> BadJpegs() {
  const std::vector<std::uint8_t> v = ValidJpeg();
  auto cut = [&](std::size_t n) {
    return std::vector<std::uint8_t>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
  };
  // Overwrites bytes without changing the length, so everything after the patch keeps its offset.
  // The patched range must lie inside the file.
  auto patch = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::vector<std::uint8_t> b = v;
    for (std::uint8_t x : bytes) b[at++] = x;
    return b;
  };
  // Counting from here, precision is at +2, height at +3, width at +5 and the component count at
  // +7. Cutting at sof + 8 therefore ends the file just after the count, before the component
  // entries.
  const std::size_t sof = After(v, 0xC0);  // length(2) precision(1) height(2) width(2) components(1)
  const std::size_t dqt = After(v, 0xDB);
  // Points at the segment's length, which counts its own two bytes, so a length of 1 is
  // impossible. The table's class and id byte follows at +2.
  const std::size_t dht = After(v, 0xC4);
  return {
      {"empty", {}},
      {"soi_only", {0xFF, 0xD8}},
      {"not_jpeg", {'B', 'M', 0, 0, 0, 0}},
      {"cut_in_header", cut(20)},
      {"cut_before_scan", cut(sof + 8)},
      {"width_0", patch(sof + 5, {0, 0})},
      {"height_0_no_dnl", patch(sof + 3, {0, 0})},
      {"above_pixel_limit", patch(sof + 3, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"precision_12", patch(sof + 2, {12})},
      {"components_0", patch(sof + 7, {0})},
      {"components_9", patch(sof + 7, {9})},
      {"dqt_length_huge", patch(dqt, {0xFF, 0xFF})},
      {"dht_length_short", patch(dht, {0x00, 0x01})},
      {"dht_bad_class", patch(dht + 2, {0x7F})},
  };
}

class JpegMalformedTest : public testing::TestWithParam<TBadJpeg> {};

TEST_P(JpegMalformedTest, RejectsWithAClearError) {
  TBitmap32 picture;
  EXPECT_THROW(DecodeJpeg(
                   GetParam().Bytes, [](TSize) { return 1; }, picture),
               EPictureRejected);
  // A rejected file must not leave a partly decoded picture with the caller.
  EXPECT_TRUE(picture.Empty());
}

INSTANTIATE_TEST_SUITE_P(Files, JpegMalformedTest, testing::ValuesIn(BadJpegs()),
                         [](const testing::TestParamInfo<TBadJpeg>& info) { return info.param.Name; });

// Truncated and bit-flipped files: decoded (libjpeg pads a cut file with grey)
// or rejected, never anything else.
TEST(JpegDecode, DamageIsNeverFatal) {
  const std::vector<std::uint8_t> v = test::EncodeJpeg(test::MakePattern(48, 40), {80, false, true});
  // Starts with an empty file and gets a fresh bitmap for each cut, so no result carries over. An
  // exception of another type would escape the catch and fail the test.
  for (std::size_t size = 0; size < v.size(); size += 13) {
    TBitmap32 picture;
    try {
      DecodeJpeg(
          std::vector<std::uint8_t>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(size)),
          [](TSize) { return 1; }, picture);
    } catch (const EPictureRejected&) {
    }
  }
  // Starts at 2 to leave the start-of-image marker intact; otherwise the damage would not get past
  // the first check for a JPEG.
  for (std::size_t at = 2; at < v.size(); at += 5) {
    std::vector<std::uint8_t> flipped = v;
    // XOR with a nonzero value changes the byte whatever it held.
    flipped[at] ^= 0x5A;
    TBitmap32 picture;
    try {
      DecodeJpeg(
          flipped, [](TSize) { return 2; }, picture);
    } catch (const EPictureRejected&) {
    }
  }
  SUCCEED();
}

struct TScaleCase {
  TSize Full;
  TRect Target;
  std::int32_t Expected;
};

class JpegScaleTest : public testing::TestWithParam<TScaleCase> {};

TEST_P(JpegScaleTest, HalfOrLessOnBothAxes) {
  // The answer is the largest of 1, 2, 4 and 8 that leaves the decoded picture no smaller than the
  // target on either axis. For 800 x 600 into 120 x 88 the ratios are about 6.7 and 6.8, giving 4;
  // a ratio of exactly 2 still allows 2.
  EXPECT_EQ(JpegScaleFor(GetParam().Full, GetParam().Target), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegScaleTest,
    testing::Values(TScaleCase{{800, 600}, {16, 12, 136, 100}, 4},    // preview of an 800 x 600 picture
                    TScaleCase{{1920, 1080}, {0, 0, 152, 112}, 8},    // preview, fit
                    TScaleCase{{6000, 4000}, {0, 0, 1920, 1080}, 2},  // fit to a 1080p screen
                    TScaleCase{{6000, 4000}, {0, 0, 1024, 768}, 4},
                    TScaleCase{{1920, 1080}, {0, 0, 1920, 1080}, 1},   // own size
                    TScaleCase{{2000, 1000}, {0, 0, 1000, 768}, 1},    // half across, not down
                    TScaleCase{{2048, 1536}, {0, 0, 1024, 768}, 2}));  // exactly half

// The extension decides the decoder: only ".JPG" in any case goes to libjpeg.
struct TNameCase {
  std::string FileName;
  bool JpegPayloadDecodes;
};

class DecoderByNameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(DecoderByNameTest, ChoosesByExtension) {
  const test::TRgbPicture p = test::MakeFlat(16, 12, 10, 200, 30);
  // The 64 x 48 area has the 4:3 shape of the 16 x 12 picture, so the fitted picture reaches the
  // corner pixel read below.
  TFrameLayout layout{{1024, 768}, 0, 0, 64, 48, {0, 0, 64, 48}, 0, 0};
  TBitmap32 frame(64, 48);
  const std::vector<std::uint8_t> jpeg = test::EncodeJpeg(p);
  const std::vector<std::uint8_t> bmp = test::EncodeBmp24(p);
  // Both payloads go in under the same name. One accepted and the other refused shows that the
  // name decides, not the content.
  if (GetParam().JpegPayloadDecodes) {
    EXPECT_NO_THROW(ComposePicture(jpeg, GetParam().FileName, layout, frame));
    EXPECT_THROW(ComposePicture(bmp, GetParam().FileName, layout, frame), EPictureRejected);
  } else {
    EXPECT_THROW(ComposePicture(jpeg, GetParam().FileName, layout, frame), EPictureRejected);
    EXPECT_NO_THROW(ComposePicture(bmp, GetParam().FileName, layout, frame));
    // BMP is lossless, so the colour (10, 200, 30) must come back exactly as 0x0AC81E.
    EXPECT_EQ(frame.Pixel(0, 0), 0x000AC81Eu);
  }
}

// A trailing space makes a different extension, and a dot in a directory name does not count as
// one. These names contain characters that test names may not, so the cases keep their default
// numbering.
INSTANTIATE_TEST_SUITE_P(Names, DecoderByNameTest,
                         testing::Values(TNameCase{"photo.jpg", true}, TNameCase{"PHOTO.Jpg", true},
                                         TNameCase{"a.b.JPG", true}, TNameCase{"photo.jpeg", false},
                                         TNameCase{"photo.jpg ", false}, TNameCase{"photo.gif", false},
                                         TNameCase{"photo", false}, TNameCase{"dir.jpg\\photo", false}));

}  // namespace
}  // namespace sv
