// Pictures turned upright and stretched strip by strip as they are decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Decoders.h"
#include "engine/ExifOrientation.h"
#include "engine/Frame.h"
#include "engine/Stretch.h"
#include "tests/support/PictureFiles.h"

namespace sv {
namespace {

TFrameLayout Layout(TSize screen, TSize area, std::int32_t mode, std::uint32_t color) {
  return {screen, 0, 0, area.Width, area.Height, {0, 0, area.Width, area.Height}, mode, color};
}

// Every pixel its own value, so that a pixel from the wrong place shows.
TBitmap32 Numbered(std::int32_t w, std::int32_t h) {
  TBitmap32 b(w, h);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) b.SetPixel(x, y, static_cast<std::uint32_t>(y * 4099 + x + 1));
  return b;
}

void ExpectSameBitmaps(const TBitmap32& seen, const TBitmap32& expected, const std::string& what) {
  ASSERT_EQ(seen.Width(), expected.Width()) << what;
  ASSERT_EQ(seen.Height(), expected.Height()) << what;
  for (std::int32_t y = 0; y < seen.Height(); ++y)
    for (std::int32_t x = 0; x < seen.Width(); ++x)
      ASSERT_EQ(seen.Pixel(x, y), expected.Pixel(x, y)) << what << " at " << x << "," << y;
}

struct TStripCase {
  std::string Name;
  TSize Stored;
  TSize Canvas;
  TRect Dest;
};

class StripStretchTest : public testing::TestWithParam<TStripCase> {};

// Strips of any height, in every orientation, leave the canvas exactly as the
// whole picture turned upright and then stretched does.
TEST_P(StripStretchTest, EqualsStretchOfTheUprightPicture) {
  const TStripCase& c = GetParam();
  const TBitmap32 stored = Numbered(c.Stored.Width, c.Stored.Height);
  for (std::int32_t o = 1; o <= 8; ++o) {
    TBitmap32 upright;
    OrientPicture(stored, static_cast<TOrientation>(o), upright);
    TBitmap32 expected(c.Canvas.Width, c.Canvas.Height);
    StretchDraw(expected, c.Dest, upright);
    for (std::int32_t strip : {1, 3, 16, 1000}) {
      TBitmap32 canvas(c.Canvas.Width, c.Canvas.Height);
      TStripStretch s(canvas, c.Dest, c.Stored, static_cast<TOrientation>(o));
      std::vector<const std::uint32_t*> rows;
      for (std::int32_t first = 0; first < stored.Height(); first += strip) {
        rows.clear();
        for (std::int32_t y = first; y < std::min(first + strip, stored.Height()); ++y)
          rows.push_back(stored.Row(y));
        s.Rows(first, rows);
      }
      ExpectSameBitmaps(canvas, expected,
                        "orientation " + std::to_string(o) + ", strips of " + std::to_string(strip));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, StripStretchTest,
                         testing::Values(TStripCase{"SameSize", {35, 39}, {35, 39}, {0, 0, 35, 39}},
                                         TStripCase{"Shrunk", {152, 112}, {50, 40}, {3, 2, 47, 39}},
                                         TStripCase{"Enlarged", {7, 5}, {61, 43}, {0, 0, 61, 43}},
                                         TStripCase{"Squeezed", {90, 20}, {40, 60}, {5, 5, 35, 55}},
                                         TStripCase{
                                             "ClippedOnEverySide", {33, 47}, {30, 30}, {-7, -11, 41, 38}},
                                         TStripCase{"WhollyOutside", {10, 10}, {20, 20}, {25, 0, 40, 20}},
                                         TStripCase{"Empty", {10, 10}, {20, 20}, {5, 5, 5, 15}},
                                         TStripCase{"OnePixel", {1, 1}, {9, 7}, {1, 1, 8, 6}}),
                         [](const testing::TestParamInfo<TStripCase>& info) { return info.param.Name; });

struct TComposeCase {
  std::string Name;
  TSize Picture;  // as stored
  TSize Screen;
  TSize Area;
  std::int32_t Mode;
  std::vector<std::int32_t> Orientations;
  bool Progressive = false;
};

class StripComposeTest : public testing::TestWithParam<TComposeCase> {};

// A JPEG composed strip by strip gives the frame that decoding it whole at the
// same scale, turning it upright and stretching it gives.
TEST_P(StripComposeTest, EqualsTheWholeDecode) {
  const TComposeCase& c = GetParam();
  const std::uint32_t color = 0x00336699;
  const std::vector<std::uint8_t> plain =
      test::EncodeJpeg(test::MakePattern(c.Picture.Width, c.Picture.Height, 3), {90, false, c.Progressive});
  for (std::int32_t o : c.Orientations) {
    const std::vector<std::uint8_t> jpeg =
        o == 0 ? plain : test::WithOrientation(plain, static_cast<std::uint16_t>(o));
    const TOrientation orientation = o == 0 ? orNormal : static_cast<TOrientation>(o);
    const TFrameLayout layout = Layout(c.Screen, c.Area, c.Mode, color);
    const TSize upright = UprightSize(c.Picture, orientation);
    const TRect target = PictureTarget(layout, upright);
    const std::int32_t d = JpegScaleFor(upright, target);
    TBitmap32 whole, turned;
    DecodeJpeg(
        jpeg, [d](TSize) { return d; }, whole);
    OrientPicture(whole, orientation, turned);
    TBitmap32 expected(c.Area.Width, c.Area.Height);
    expected.FillRect(0, 0, c.Area.Width, c.Area.Height, PixelFromColor(color));
    StretchDraw(expected, target, turned);

    TBitmap32 frame(c.Area.Width, c.Area.Height), picture;
    ComposePicture(jpeg, "p.jpg", layout, frame, picture);
    EXPECT_TRUE(picture.Empty());
    ExpectSameBitmaps(frame, expected, "orientation " + std::to_string(o) + " at 1/" + std::to_string(d));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StripComposeTest,
    testing::Values(
        // Untagged pictures at each scale: 1, 2, 4, 8.
        TComposeCase{"OwnSizeStretchedByOne", {799, 600}, {1024, 768}, {1024, 768}, 1, {0}},
        TComposeCase{"HalfOnFullScreen", {1367, 1001}, {640, 480}, {640, 480}, 1, {0, 1}},
        TComposeCase{"QuarterSqueezed", {2731, 1537}, {683, 383}, {683, 383}, 1, {0}},
        TComposeCase{"EighthInPreview", {2400, 1800}, {1920, 1080}, {152, 112}, 1, {0}},
        TComposeCase{"FitEnlarged", {35, 39}, {1366, 768}, {300, 200}, 0, {0}},
        TComposeCase{"Progressive", {1201, 803}, {600, 400}, {600, 400}, 1, {0, 6}, true},
        // Every orientation, enlarged, reduced, and in a preview.
        TComposeCase{"TurnedOwnSize", {120, 90}, {320, 240}, {320, 240}, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
        TComposeCase{"TurnedAtHalf", {900, 610}, {300, 400}, {300, 400}, 1, {2, 3, 5, 6, 7, 8}},
        TComposeCase{"TurnedFit", {250, 140}, {1024, 768}, {333, 251}, 0, {3, 6, 8}},
        TComposeCase{"TurnedPreview", {1000, 800}, {1024, 768}, {152, 112}, 1, {5, 6, 7, 8}}),
    [](const testing::TestParamInfo<TComposeCase>& info) { return info.param.Name; });

// A small JPEG whose frame header says `w` x `h`: libjpeg decodes the missing
// data as grey, quickly, so that sizes of 100 megapixels cost nothing.
std::vector<std::uint8_t> JpegClaiming(std::int32_t w, std::int32_t h) {
  std::vector<std::uint8_t> jpeg = test::EncodeJpeg(test::MakeFlat(16, 16, 90, 90, 90));
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(h);
      jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(w);
      return jpeg;
    }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

struct THugeCase {
  std::string Name;
  TSize Picture;
  TSize Area;  // also the screen
  std::int32_t Mode;
  std::int32_t Orientation;
  bool Shown;
};

class HugePhotoTest : public testing::TestWithParam<THugeCase> {};

// The pixel limit is on the size decoded: a photo of more than 64 megapixels is
// shown when the scale for the screen brings it under, and refused otherwise.
TEST_P(HugePhotoTest, LimitOnTheDecodedSize) {
  const THugeCase& c = GetParam();
  std::vector<std::uint8_t> jpeg = JpegClaiming(c.Picture.Width, c.Picture.Height);
  if (c.Orientation != 1) jpeg = test::WithOrientation(jpeg, static_cast<std::uint16_t>(c.Orientation));
  const TFrameLayout layout = Layout(c.Area, c.Area, c.Mode, 0x00FF0000);
  TBitmap32 frame(c.Area.Width, c.Area.Height), picture;
  if (!c.Shown) {
    try {
      ComposePicture(jpeg, "huge.jpg", layout, frame, picture);
      FAIL() << "shown";
    } catch (const EPictureRejected& e) {
      EXPECT_NE(std::string(e.what()).find("larger than the engine allows"), std::string::npos) << e.what();
    }
    return;
  }
  ComposePicture(jpeg, "huge.jpg", layout, frame, picture);
  EXPECT_TRUE(picture.Empty());  // no picture bitmap, whatever the size
  // Grey everywhere the picture lands (here: the whole area).
  for (std::int32_t y = 0; y < c.Area.Height; y += 7)
    for (std::int32_t x = 0; x < c.Area.Width; x += 7) {
      const std::uint32_t p = frame.Pixel(x, y);
      ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF) << x << "," << y;
      ASSERT_EQ(p & 0xFF, (p >> 16) & 0xFF) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HugePhotoTest,
    testing::Values(
        // 9000 x 8000 (72 MP) on 1920 x 1080 at 1/4; 12000 x 9000 (108 MP) at 1/4 and 1/2.
        THugeCase{"Quarter72MP", {9000, 8000}, {1920, 1080}, 1, 1, true},
        THugeCase{"Quarter108MP", {12000, 9000}, {1920, 1080}, 1, 1, true},
        THugeCase{"Half108MPOn4K", {12000, 9000}, {3840, 2160}, 1, 1, true},
        THugeCase{"Half108MPTurned", {12000, 9000}, {2160, 3840}, 1, 6, true},
        THugeCase{"Eighth200MPFit", {16320, 12240}, {1366, 768}, 0, 1, true},
        // Just over the limit at full size, and at a half that is still too large.
        THugeCase{"FullSizeOver", {8193, 8192}, {8193, 16}, 0, 1, false},
        THugeCase{"HalfStillOver", {16400, 16400}, {8200, 10}, 0, 1, false},
        // Beyond what the engine reads at all, whatever the scale.
        THugeCase{"BeyondAnyScale", {32800, 32800}, {100, 100}, 0, 1, false}),
    [](const testing::TestParamInfo<THugeCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace sv
