#include "engine/Frame.h"

#include <gtest/gtest.h>

#include "engine/Decoders.h"
#include "engine/Stretch.h"
#include "tests/support/DataFiles.h"

namespace sv {
namespace {

TFrameLayout Layout(TSize screen, TSize area, std::int32_t mode, std::uint32_t color) {
  return {screen, 0, 0, area.Width, area.Height, {0, 0, area.Width, area.Height}, mode, color};
}

struct TComposeCase {
  std::string Name;
  TSize Screen, Area, Picture;
  std::int32_t Mode;
  bool Jpeg;
  TRect Target;  // where the picture lands
};

class ComposeTest : public testing::TestWithParam<TComposeCase> {};

// The frame shows the background outside the placement rectangle and the
// picture, scaled by nearest neighbour, inside it.
TEST_P(ComposeTest, BackgroundAroundThePlacedPicture) {
  const TComposeCase& c = GetParam();
  const std::uint32_t background = 0x00204080;  // 0x00BBGGRR
  const test::TRgbPicture p = test::MakeFlat(c.Picture.Width, c.Picture.Height, 250, 10, 100);
  const TFrameLayout layout = Layout(c.Screen, c.Area, c.Mode, background);
  TBitmap32 frame(c.Area.Width, c.Area.Height);
  ComposePicture(c.Jpeg ? test::EncodeJpeg(p) : test::EncodeBmp24(p), c.Jpeg ? "x.jpg" : "x.bmp", layout,
                 frame);
  const TRect& target = c.Target;
  for (std::int32_t y = 0; y < c.Area.Height; ++y)
    for (std::int32_t x = 0; x < c.Area.Width; ++x) {
      const std::uint32_t px = frame.Pixel(x, y);
      const bool inside = x >= target.Left && x < target.Right && y >= target.Top && y < target.Bottom;
      ASSERT_EQ(px >> 24, 0u);
      if (!inside) {
        ASSERT_EQ(px, PixelFromColor(background)) << x << "," << y;
      } else if (c.Jpeg) {
        ASSERT_NEAR(static_cast<int>((px >> 16) & 0xFF), 250, 4) << x << "," << y;
        ASSERT_NEAR(static_cast<int>(px & 0xFF), 100, 4) << x << "," << y;
      } else {
        ASSERT_EQ(px, 0x00FA0A64u) << x << "," << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ComposeTest,
    testing::Values(
        TComposeCase{"original_small", {1024, 768}, {1024, 768}, {800, 600}, 1, false, {112, 84, 912, 684}},
        TComposeCase{"original_jpeg", {1024, 768}, {1024, 768}, {800, 600}, 1, true, {112, 84, 912, 684}},
        TComposeCase{"fit", {1024, 768}, {1024, 768}, {300, 200}, 0, false, {0, 0, 1024, 768}},
        TComposeCase{"fit_mode_2", {1024, 768}, {1024, 768}, {300, 200}, 2, true, {0, 0, 1024, 768}},
        TComposeCase{
            "preview_jpeg_reduced", {1024, 768}, {152, 112}, {800, 600}, 1, true, {16, 12, 136, 100}},
        TComposeCase{"preview_bmp", {1024, 768}, {152, 112}, {800, 600}, 1, false, {16, 12, 136, 100}},
        TComposeCase{"odd_screen", {1366, 768}, {1366, 768}, {35, 39}, 1, false, {665, 364, 701, 404}},
        TComposeCase{"larger_than_screen", {800, 600}, {800, 600}, {1000, 500}, 1, true, {0, 50, 800, 550}}),
    [](const testing::TestParamInfo<TComposeCase>& info) { return info.param.Name; });

TEST(Compose, UpdateRectRightOf100FitsTheWholeRect) {
  TFrameLayout layout = Layout({1024, 768}, {1024, 768}, 1, 0);
  layout.UpdateRect = {101, 0, 1024, 768};
  const TRect t = PictureTarget(layout, {200, 100});
  EXPECT_EQ(t.Left, 101);
  EXPECT_EQ(t.Right, 1024);
  layout.UpdateRect.Left = 100;
  EXPECT_EQ(PictureTarget(layout, {200, 100}).Left, 412);
}

TEST(Stretch, NearestNeighbourPicksCentres) {
  TBitmap32 picture(3, 1);
  for (std::int32_t x = 0; x < 3; ++x)
    picture.SetPixel(x, 0, 0xFF000000u | static_cast<std::uint32_t>(x + 1));
  TBitmap32 canvas(8, 2);
  StretchDraw(canvas, {1, 0, 7, 2}, picture);  // 3 -> 6: each column twice
  const std::uint32_t expected[8] = {0, 1, 1, 2, 2, 3, 3, 0};
  for (std::int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(canvas.Pixel(x, 0), expected[x]) << x;  // X byte cleared
    EXPECT_EQ(canvas.Pixel(x, 1), expected[x]) << x;
  }
  // Shrinking 6 -> 3 samples the centres 1, 3, 5 of the source.
  TBitmap32 wide(6, 1);
  for (std::int32_t x = 0; x < 6; ++x) wide.SetPixel(x, 0, static_cast<std::uint32_t>(x));
  TBitmap32 small(3, 1);
  StretchDraw(small, {0, 0, 3, 1}, wide);
  EXPECT_EQ(small.Pixel(0, 0), 1u);
  EXPECT_EQ(small.Pixel(1, 0), 3u);
  EXPECT_EQ(small.Pixel(2, 0), 5u);
}

TEST(Stretch, ClipsToTheCanvas) {
  TBitmap32 picture(4, 4);
  picture.FillRect(0, 0, 4, 4, 7);
  TBitmap32 canvas(5, 5);
  StretchDraw(canvas, {-100, -100, 3, 3}, picture);
  EXPECT_EQ(canvas.Pixel(0, 0), 7u);
  EXPECT_EQ(canvas.Pixel(2, 2), 7u);
  EXPECT_EQ(canvas.Pixel(3, 3), 0u);
  StretchDraw(canvas, {10, 10, 20, 20}, picture);  // wholly outside
  StretchDraw(canvas, {3, 3, 3, 9}, picture);      // empty
  EXPECT_EQ(canvas.Pixel(4, 4), 0u);
}

TEST(Bitmap, RefusesAbovePixelLimit) {
  EXPECT_FALSE(TBitmap32::SizeAllowed(8193, 8192));
  EXPECT_TRUE(TBitmap32::SizeAllowed(8192, 8192));
  EXPECT_FALSE(TBitmap32::SizeAllowed(-1, 5));
  EXPECT_FALSE(TBitmap32::SizeAllowed(std::int64_t{1} << 40, 1));
  TBitmap32 b;
  EXPECT_THROW(b.SetSize(100000, 100000), EPictureRejected);
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// A JPEG that lands 1:1 in the frame is decoded straight into it, and one that
// does not is stretched as its rows come; neither goes through the picture
// bitmap, and both give the frame the picture that the decoder gives on its own
// stretched to the placement.
TEST(Compose, DirectJpegDecodeEqualsTheDecodedPicture) {
  const test::TRgbPicture p = test::MakePattern(640, 480, 9);
  const std::vector<std::uint8_t> jpeg = test::EncodeJpeg(p, {85});
  TBitmap32 alone;
  DecodeJpeg(
      jpeg, [](TSize) { return 1; }, alone);
  const TFrameLayout layout = Layout({800, 600}, {800, 600}, 1, 0x00112233);
  TBitmap32 frame(800, 600), picture, expected(800, 600);
  ComposePicture(jpeg, "p.jpg", layout, frame, picture);
  EXPECT_TRUE(picture.Empty());
  // 640 x 480 on 800 x 600: (79, 59) to (721, 541), 642 x 482, so stretched, not direct.
  expected.FillRect(0, 0, 800, 600, PixelFromColor(0x00112233));
  StretchDraw(expected, {79, 59, 721, 541}, alone);
  for (std::int32_t y = 0; y < 600; ++y)
    for (std::int32_t x = 0; x < 800; ++x)
      ASSERT_EQ(frame.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
  // On a 1024 x 768 screen the same picture keeps its size: decoded in place.
  const TFrameLayout big = Layout({1024, 768}, {1024, 768}, 1, 0);
  TBitmap32 frame2(1024, 768);
  ComposePicture(jpeg, "p.jpg", big, frame2, picture);
  EXPECT_TRUE(picture.Empty());  // nothing went through the picture bitmap
  for (std::int32_t y = 0; y < 480; ++y)
    for (std::int32_t x = 0; x < 640; ++x)
      ASSERT_EQ(frame2.Pixel(192 + x, 144 + y), alone.Pixel(x, y) & 0x00FFFFFFu) << x << "," << y;
  EXPECT_EQ(frame2.Pixel(191, 144), 0u);
}

}  // namespace
}  // namespace sv
