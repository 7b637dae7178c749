/*
 * Runs slidepack render through SlidepackCommand and judges it by its exit code and by the bitmaps
 * it leaves in a temporary folder. One test drives the engine by hand beside the command and
 * compares the two pixel by pixel; a table of wrong command lines must give exit code 2 and no
 * first frame. The rest build pictures from flat coloured quadrants, so that a few sampled pixels
 * tell whether a picture was shrunk whole or turned upright.
 */
#include "tools/slidepack/Slidepack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Decoders.h"
#include "engine/MemorySurface.h"
#include "engine/SaverThread.h"
#include "tests/support/DataFiles.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ManualClock.h"

namespace sv {
namespace {

// SlidepackCommand expects the command's name as args[0], so it is put in front here and the tests
// pass only what follows it. Both output streams are dropped: these callers look at the exit code
// and the files.
int Render(std::vector<std::string> args) {
  args.insert(args.begin(), "render");
  std::ostringstream out, err;
  return SlidepackCommand(args, out, err);
}

TBitmap32 ReadFrame(const std::string& path) {
  TBitmap32 bitmap;
  DecodeBmp(ReadWholeFile(path), bitmap);
  return bitmap;
}

class RenderTest : public testing::Test {
 protected:
  // The background 0x00102030 is a colour the tests can recognise where no picture covers the
  // area. The first picture is 120 x 90, the size ScreenDefaultsToTheArea renders at.
  void SetUp() override {
    SaverSettings settings = test::PlainSettings();
    settings.EffectFlags.fill(1);
    settings.BackgroundColor = 0x00102030;
    FPath = FDir.File("render.vyr");
    test::WriteDataFile(FPath, settings,
                        {{"a.bmp", test::EncodeBmp24(test::MakePattern(120, 90, 1))},
                         {"b.jpg", test::EncodeJpeg(test::MakeFlat(300, 300, 10, 20, 30))}});
  }
  TTempDir FDir;
  std::string FPath;
};

TEST_F(RenderTest, WritesEachFrameAsTheEngineDrawsIt) {
  const std::string prefix = FDir.File("frame");
  ASSERT_EQ(Render({FPath, "--size", "200x150", "--screen", "1024x768", "--frames", "3", prefix}), 0);
  // The same frames from the engine on a memory surface.
  test::TManualClock clock;
  TMemorySurface surface(200, 150, 0);
  // The area and the screen repeat the --size and --screen values given above. Change them
  // together, or the two runs no longer draw the same thing.
  auto thread = TSaverThread::CreateUnstarted(FPath, &surface, {0, 0, 200, 150}, {1024, 768}, &clock);
  for (int n = 1; n <= 3; ++n) {
    // The surface holds only the latest frame, so file n has to be compared straight after the nth
    // RunFrame and not once the loop is over.
    thread->RunFrame();
    const TBitmap32 written = ReadFrame(prefix + "00" + std::to_string(n) + ".bmp");
    ASSERT_EQ(written.Width(), 200);
    ASSERT_EQ(written.Height(), 150);
    for (std::int32_t y = 0; y < 150; ++y)
      for (std::int32_t x = 0; x < 200; ++x)
        ASSERT_EQ(written.Pixel(x, y), surface.Pixels().Pixel(x, y))
            << "frame " << n << " at " << x << "," << y;
  }
  // Three frames were asked for, so a fourth file would mean the count is off by one.
  EXPECT_FALSE(std::filesystem::exists(prefix + "004.bmp"));
}

TEST_F(RenderTest, ScreenDefaultsToTheArea) {
  const std::string prefix = FDir.File("same");
  ASSERT_EQ(Render({FPath, "--frames", "1", "--size", "120x90", prefix}), 0);
  // 120 x 90 on a 120 x 90 screen: the first picture exactly fills it.
  const TBitmap32 frame = ReadFrame(prefix + "001.bmp");
  // The background showing in the corner would mean that the picture left a margin, so that some
  // other screen size had been taken.
  EXPECT_NE(frame.Pixel(0, 0), PixelFromColor(0x00102030));
}

// Name becomes the last part of the test's name, where gtest takes letters, digits and
// underscores. "FILE" and "OUT" in Args are placeholders, because the real paths lie in a
// temporary folder that exists only once the test runs.
struct TBadArgs {
  std::string Name;
  std::vector<std::string> Args;
};

class RenderArgsTest : public RenderTest, public testing::WithParamInterface<TBadArgs> {};

TEST_P(RenderArgsTest, RefusesWithExitCode2) {
  std::vector<std::string> args;
  for (const std::string& a : GetParam().Args)
    args.push_back(a == "FILE" ? FPath : a == "OUT" ? FDir.File("x") : a);
  EXPECT_EQ(Render(args), 2);
  EXPECT_FALSE(std::filesystem::exists(FDir.File("x001.bmp")));
}

// "0x10" is a width of 0 and a height of 10, not a hexadecimal number. 100000x100000 has sides
// that fit 32 bits, so it gets past the number check and is refused by the engine's pixel limit.
// 1000000 frames is ten times kRenderMaxFrames.
INSTANTIATE_TEST_SUITE_P(
    Args, RenderArgsTest,
    testing::Values(TBadArgs{"nothing", {}}, TBadArgs{"no_size", {"FILE", "--frames", "1", "OUT"}},
                    TBadArgs{"no_frames", {"FILE", "--size", "10x10", "OUT"}},
                    TBadArgs{"no_prefix", {"FILE", "--size", "10x10", "--frames", "1"}},
                    TBadArgs{"size_0", {"FILE", "--size", "0x10", "--frames", "1", "OUT"}},
                    TBadArgs{"size_huge", {"FILE", "--size", "100000x100000", "--frames", "1", "OUT"}},
                    TBadArgs{"size_text", {"FILE", "--size", "wide", "--frames", "1", "OUT"}},
                    TBadArgs{"frames_0", {"FILE", "--size", "10x10", "--frames", "0", "OUT"}},
                    TBadArgs{"frames_huge", {"FILE", "--size", "10x10", "--frames", "1000000", "OUT"}},
                    TBadArgs{"unknown_option", {"FILE", "--size", "10x10", "--frames", "1", "--fast", "OUT"}},
                    TBadArgs{"missing_file", {"nowhere.vyr", "--size", "10x10", "--frames", "1", "OUT"}},
                    TBadArgs{"extra_argument", {"FILE", "--size", "10x10", "--frames", "1", "OUT", "more"}}),
    [](const testing::TestParamInfo<TBadArgs>& info) { return info.param.Name; });

// A preview box of 152 x 112 at 200 % scaling is 304 x 224 physical pixels: a
// picture larger than the screen is shown whole, shrunk into the box, not as
// its top-left corner at the screen's size.
TEST(RenderPreview, LargePictureFillsAHighDpiPreviewBoxWhole) {
  // Larger than the 1024 x 768 screen on both sides, so the picture has to be scaled down. A crop
  // to its top-left corner would show mostly the first colour and fail at the other sample points.
  const std::int32_t w = 2016, h = 1512;
  const std::uint8_t colours[4][3] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 250, 0}};
  test::TRgbPicture quadrants{w, h, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(w) * h)};
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      // The row adds 0 or 2 and the column 0 or 1, so the bottom left quarter takes colours[2],
      // the blue one.
      const std::uint8_t* c = colours[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
      std::copy(c, c + 3, &quadrants.Rgb[3 * (static_cast<std::size_t>(y) * w + x)]);
    }
  TTempDir dir;
  const std::string path = dir.File("quadrants.vyr");
  test::WriteDataFile(path, test::PlainSettings(), {{"q.jpg", test::EncodeJpeg(quadrants)}});
  const std::string prefix = dir.File("preview");
  ASSERT_EQ(Render({path, "--size", "304x224", "--screen", "1024x768", "--frames", "1", prefix}), 0);
  const TBitmap32 frame = ReadFrame(prefix + "001.bmp");
  ASSERT_EQ(frame.Width(), 304);
  ASSERT_EQ(frame.Height(), 224);
  // The middle of each quarter of the box shows that quadrant's colour.
  const std::int32_t at[4][2] = {{76, 56}, {228, 56}, {76, 168}, {228, 168}};
  // The box is 304 x 224, so a quarter of it is 76 x 56 and three quarters 228 x 168. These points
  // lie far from the quadrant borders, where scaling mixes colours.
  for (int q = 0; q < 4; ++q) {
    const std::uint32_t pixel = frame.Pixel(at[q][0], at[q][1]);
    const int rgb[3] = {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
                        static_cast<int>(pixel & 0xFF)};
    // JPEG is lossy, so a channel may be off by up to 8. The quadrant colours differ by far more
    // than that.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(rgb[i], colours[q][i], 8) << "quadrant " << q << " at " << at[q][0] << "," << at[q][1];
  }
}

TEST(RenderHelp, DescribesTheOutputFormat) {
  std::ostringstream out, err;
  EXPECT_EQ(SlidepackCommand({"render", "--help"}, out, err), 0);
  const std::string help = out.str();
  EXPECT_NE(help.find("24-bit uncompressed Windows bitmap"), std::string::npos);
  EXPECT_NE(help.find("--screen"), std::string::npos);
}

// ------------------------------------------------------------ orientation

// 64 x 48, in four flat quadrants: red top left, green top right, blue bottom
// left, white bottom right.
test::TRgbPicture Quadrants() {
  test::TRgbPicture p = test::MakeFlat(64, 48, 0, 0, 0);
  for (std::int32_t y = 0; y < 48; ++y)
    for (std::int32_t x = 0; x < 64; ++x) {
      std::uint8_t* px = &p.Rgb[3 * (static_cast<std::size_t>(y) * 64 + x)];
      const bool right = x >= 32, bottom = y >= 24;
      // The colours are written 0xRRGGBB and split into red, green and blue bytes below. Name
      // knows the same four values, so a change here needs one there.
      const std::uint32_t c = !bottom ? (right ? 0x1EC828 : 0xDC1E1E) : (right ? 0xEBEBEB : 0x1E28D2);
      px[0] = static_cast<std::uint8_t>(c >> 16), px[1] = static_cast<std::uint8_t>(c >> 8);
      px[2] = static_cast<std::uint8_t>(c);
    }
  return p;
}

// Turns a pixel into a letter for its quadrant, so that four samples make a string such as "RGBW".
// Picture colours may be 12 off per channel because they went through JPEG; the background is
// drawn as it is and must match exactly. A '?' marks a blend or a wrong colour.
char Name(std::uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  auto near = [](int v, int want) { return std::abs(v - want) <= 12; };
  if (near(r, 0xDC) && near(g, 0x1E) && near(b, 0x1E)) return 'R';
  if (near(r, 0x1E) && near(g, 0xC8) && near(b, 0x28)) return 'G';
  if (near(r, 0x1E) && near(g, 0x28) && near(b, 0xD2)) return 'B';
  if (near(r, 0xEB) && near(g, 0xEB) && near(b, 0xEB)) return 'W';
  if (p == PixelFromColor(0x00102030)) return '.';
  return '?';
}

// The eight orientations as a person sees the picture: corners top left, top
// right, bottom left, bottom right of the upright picture, and its upright size.
struct TUpright {
  const char* Corners;
  TSize Size;
};
// Indexed by the orientation number, so entry 0 is a filler. Orientation 6 is shown after a
// quarter turn clockwise: the stored bottom left (B) comes to the top left and the stored top left
// (R) to the top right, which gives "BRWG". From 5 on width and height change places.
const TUpright kUpright[9] = {{"", {0, 0}},       {"RGBW", {64, 48}}, {"GRWB", {64, 48}},
                              {"WBGR", {64, 48}}, {"BWRG", {64, 48}}, {"RBGW", {48, 64}},
                              {"BRWG", {48, 64}}, {"WGBR", {48, 64}}, {"GWRB", {48, 64}}};

class RenderOrientationTest : public testing::TestWithParam<std::int32_t> {};

// Through the engine and slidepack render: each orientation shown upright,
// placed by its upright size in "Original" and over the whole area in "Fit".
TEST_P(RenderOrientationTest, ShownUpright) {
  const std::int32_t mode = GetParam();
  TTempDir dir;
  SaverSettings settings = test::PlainSettings();
  settings.ImageSizeMode = mode;
  settings.BackgroundColor = 0x00102030;
  const std::vector<std::uint8_t> plain = test::EncodeJpeg(Quadrants(), {95});
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> pictures;
  // Picture o carries orientation o, and the loop below expects it in frame o. The test therefore
  // relies on one picture per frame in directory order.
  for (std::uint16_t o = 1; o <= 8; ++o)
    pictures.push_back({"o" + std::to_string(o) + ".jpg", test::WithOrientation(plain, o)});
  const std::string path = dir.File("turned.vyr");
  test::WriteDataFile(path, settings, pictures);
  const std::string prefix = dir.File("frame");
  ASSERT_EQ(Render({path, "--size", "200x150", "--frames", "8", prefix}), 0);
  for (std::int32_t o = 1; o <= 8; ++o) {
    TBitmap32 frame;
    DecodeBmp(ReadWholeFile(prefix + "00" + std::to_string(o) + ".bmp"), frame);
    // For 48 x 64 in "Original" the rectangle is 76, 43, 124, 107: (200 - 48) / 2 = 76 and (150 -
    // 64) / 2 = 43, with the same margins on the far sides.
    const TUpright& u = kUpright[o];
    // "Original" on a 200 x 150 screen: the margins of the upright size.
    const TRect p = mode == 1 ? TRect{(200 - u.Size.Width) / 2, (150 - u.Size.Height) / 2,
                                      200 - (200 - u.Size.Width) / 2, 150 - (150 - u.Size.Height) / 2}
                              : TRect{0, 0, 200, 150};
    const std::int32_t w = p.Right - p.Left, h = p.Bottom - p.Top;
    std::string corners;
    // Samples at one and seven eighths of each side fall inside the quadrants. For the 48 x 64
    // case that is x = 82 and 118, y = 51 and 99.
    for (auto [fx, fy] : {std::pair{1, 1}, {7, 1}, {1, 7}, {7, 7}})
      corners += Name(frame.Pixel(p.Left + w * fx / 8, p.Top + h * fy / 8));
    EXPECT_EQ(corners, u.Corners) << "orientation " << o;
    if (mode == 1) {
      // The background just outside the upright picture, the picture just inside.
      EXPECT_EQ(Name(frame.Pixel(p.Left - 1, p.Top + h / 8)), '.') << "orientation " << o;
      // Right and Bottom are exclusive: the pixel at Right is already background, and Right - 1 is
      // the picture's last column.
      EXPECT_EQ(Name(frame.Pixel(p.Right, p.Top + h / 8)), '.') << "orientation " << o;
      EXPECT_EQ(Name(frame.Pixel(p.Left + w / 8, p.Top - 1)), '.') << "orientation " << o;
      EXPECT_EQ(Name(frame.Pixel(p.Left + w / 8, p.Bottom)), '.') << "orientation " << o;
      EXPECT_NE(Name(frame.Pixel(p.Left, p.Top)), '.') << "orientation " << o;
      EXPECT_NE(Name(frame.Pixel(p.Right - 1, p.Bottom - 1)), '.') << "orientation " << o;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderOrientationTest, testing::Values(1, 0),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                           return std::string(info.param == 1 ? "Original" : "Fit");
                         });

}  // namespace
}  // namespace sv
