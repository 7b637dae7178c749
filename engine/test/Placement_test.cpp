#include "engine/Placement.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

struct TPlacementCase {
  TSize Screen;
  TRect Area;
  TSize Picture;
  TRect Expected;
};

class PlacementTest : public testing::TestWithParam<TPlacementCase> {};

TEST_P(PlacementTest, WorkedExample) {
  const TPlacementCase& c = GetParam();
  const TRect p = PlacePicture(c.Picture, c.Screen, c.Area.Left, c.Area.Top, c.Area.Right - c.Area.Left,
                               c.Area.Bottom - c.Area.Top);
  EXPECT_EQ(p.Left, c.Expected.Left);
  EXPECT_EQ(p.Top, c.Expected.Top);
  EXPECT_EQ(p.Right, c.Expected.Right);
  EXPECT_EQ(p.Bottom, c.Expected.Bottom);
}

INSTANTIATE_TEST_SUITE_P(Examples, PlacementTest,
                         testing::Values(
                             // own size, centred
                             TPlacementCase{{1024, 768}, {0, 0, 1024, 768}, {800, 600}, {112, 84, 912, 684}},
                             // m = trunc(112.5): drawn 800 wide
                             TPlacementCase{{1024, 768}, {0, 0, 1024, 768}, {799, 600}, {112, 84, 912, 684}},
                             // (a) on both axes
                             TPlacementCase{{1024, 768}, {0, 0, 1024, 768}, {1600, 1200}, {0, 0, 1024, 768}},
                             // squeezed across only
                             TPlacementCase{{1024, 768}, {0, 0, 1024, 768}, {1280, 600}, {0, 84, 1024, 684}},
                             // preview: trunc(16.625) and trunc(12.25)
                             TPlacementCase{{1024, 768}, {0, 0, 152, 112}, {800, 600}, {16, 12, 136, 100}},
                             // preview: (b) on both axes
                             TPlacementCase{{1024, 768}, {0, 0, 152, 112}, {1600, 1200}, {0, 0, 152, 112}},
                             // preview: (c) with m = 0
                             TPlacementCase{{1024, 768}, {0, 0, 152, 112}, {1024, 768}, {0, 0, 152, 112}},
                             // extended-precision margins: 79, not 80
                             TPlacementCase{{800, 600}, {0, 0, 800, 600}, {640, 480}, {79, 59, 721, 541}},
                             // exactly the screen size: (a) on both axes
                             TPlacementCase{{1024, 768}, {0, 0, 1024, 768}, {1024, 768}, {0, 0, 1024, 768}},
                             // one pixel narrower: m = trunc(0.5) = 0, stretched by one pixel
                             TPlacementCase{{1024, 768}, {0, 0, 1024, 768}, {1023, 768}, {0, 0, 1024, 768}},
                             // odd sizes: 1366 x 768 screen, 35 x 39 picture
                             TPlacementCase{{1366, 768}, {0, 0, 1366, 768}, {35, 39}, {665, 364, 701, 404}}));

TEST(Placement, MarginRoundsWithA64BitMantissa) {
  ASSERT_TRUE(ExtendedPrecisionAvailable());
  EXPECT_EQ(PlacementMargin(640, 800, 800), 79);
  EXPECT_EQ(PlacementMargin(480, 600, 600), 59);
  EXPECT_EQ(PlacementMargin(799, 1024, 1024), 112);
  EXPECT_EQ(PlacementMargin(800, 1024, 152), 16);
}

// Cases where rounding to 53 bits (double, or an x87 unit set to double
// precision, as Windows sets it on new threads) truncates to another margin.
struct TMarginCase {
  std::int32_t Picture, Screen, Area, Expected;
};

class MarginTest : public testing::TestWithParam<TMarginCase> {};

TEST_P(MarginTest, SixtyFourBitMantissa) {
  const TMarginCase& c = GetParam();
  EXPECT_EQ(PlacementMargin(c.Picture, c.Screen, c.Area), c.Expected);
#if defined(__i386__) || defined(__x86_64__)
  // The same with the thread's x87 unit set to 53 bits: the engine sets 64
  // bits for the computation and puts the caller's setting back.
  std::uint16_t saved = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(saved));
  const std::uint16_t doublePrecision = static_cast<std::uint16_t>((saved & ~0x0300) | 0x0200);
  __asm__ __volatile__("fldcw %0" : : "m"(doublePrecision));
  const std::int32_t margin = PlacementMargin(c.Picture, c.Screen, c.Area);
  std::uint16_t after = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(after));
  __asm__ __volatile__("fldcw %0" : : "m"(saved));
  EXPECT_EQ(margin, c.Expected);
  EXPECT_EQ(after, doublePrecision);
#endif
}

INSTANTIATE_TEST_SUITE_P(Margins, MarginTest,
                         testing::Values(TMarginCase{640, 800, 800, 79}, TMarginCase{34, 100, 100, 33},
                                         TMarginCase{46, 100, 100, 26}, TMarginCase{56, 100, 100, 22},
                                         TMarginCase{800, 1024, 1024, 112},
                                         TMarginCase{1024, 1024, 1024, 0}));

// Which areas are a preview: rule (a) places a picture larger than the screen
// at the screen's size only in an area that is not. A preview box of 152 x 112
// at 200 % scaling is 304 x 224 physical pixels.
TEST(Placement, PreviewAreas) {
  struct TCase {
    TSize Area;
    TRect Expected;  // of a 2000 x 1000 picture on a 1024 x 768 screen
  };
  const TCase cases[] = {
      {{1024, 768}, {0, 0, 1024, 768}},  // the screen: (a) on both axes
      {{1024, 200}, {0, 0, 1024, 768}},  // as wide as the screen: (a)
      {{300, 768}, {0, 0, 1024, 768}},   // as tall as the screen and not narrower than 300: (a)
      {{299, 768}, {0, 0, 299, 768}},    // narrower than 300: (b)
      {{299, 200}, {0, 0, 299, 200}},   {{304, 224}, {0, 0, 304, 224}},  // smaller in both axes: (b)
      {{1023, 767}, {0, 0, 1023, 767}},
  };
  for (const TCase& c : cases) {
    const TRect p = PlacePicture({2000, 1000}, {1024, 768}, 0, 0, c.Area.Width, c.Area.Height);
    EXPECT_EQ(p.Left, c.Expected.Left) << c.Area.Width << "x" << c.Area.Height;
    EXPECT_EQ(p.Top, c.Expected.Top) << c.Area.Width << "x" << c.Area.Height;
    EXPECT_EQ(p.Right, c.Expected.Right) << c.Area.Width << "x" << c.Area.Height;
    EXPECT_EQ(p.Bottom, c.Expected.Bottom) << c.Area.Width << "x" << c.Area.Height;
  }
  // A picture smaller than the screen in a 304 x 224 preview: (c) at the scale
  // of the area, m = trunc((1 - 800 / 1024) x 304 x 0.5) = 33 and
  // trunc((1 - 600 / 768) x 224 x 0.5) = 24.
  const TRect small = PlacePicture({800, 600}, {1024, 768}, 0, 0, 304, 224);
  EXPECT_EQ(small.Left, 33);
  EXPECT_EQ(small.Top, 24);
  EXPECT_EQ(small.Right, 271);
  EXPECT_EQ(small.Bottom, 200);
}

}  // namespace
}  // namespace sv
