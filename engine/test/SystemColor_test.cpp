#include "engine/SystemColor.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/Bitmap32.h"
#include "engine/MemorySurface.h"
#include "engine/SaverThread.h"
#include "tests/support/DataFiles.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ManualClock.h"

namespace sv {
namespace {

// Stored values and the plain colour each is drawn with (natively, where the
// system colours are the classic defaults).
TEST(SystemColor, StoredValuesResolveToPlainColours) {
  struct TCase {
    std::uint32_t Stored, Drawn;
  };
  const TCase cases[] =
      {
          {0x00336699, 0x00336699},  // plain
          {0x00000000, 0x00000000}, {0x00FFFFFF, 0x00FFFFFF},
          {0x8000000F, 0x00C8D0D4},                            // button face: 212, 208, 200
          {0x80000005, 0x00FFFFFF},                            // window
          {0x80000001, 0x00A56E3A},                            // desktop: 58, 110, 165
          {0x80000008, 0x00000000},                            // window text
          {0x80000018, 0x00E1FFFF},                            // tool tip background: 255, 255, 225
          {0x8000001E, 0x00C8D0D4},                            // menu bar, the last index
          {0x8000001F, 0x00000000},                            // no such system colour
          {0x800000FF, 0x00000000}, {0x80FFFF0F, 0x00C8D0D4},  // only the low byte names the colour
          {0x0100000F, 0x0000000F},  // other high bytes: the low three bytes, as before
          {0x02336699, 0x00336699}, {0x7F00000F, 0x0000000F},
          {0x8100000F, 0x0000000F}, {0xFF000005, 0x00000005},
      };
  for (const TCase& c : cases) EXPECT_EQ(ResolveColor(c.Stored), c.Drawn) << std::hex << c.Stored;
}

// The first frame's background of a small picture on a system colour.
TEST(SystemColor, BackgroundOfAFrame) {
  TTempDir dir;
  const std::string path = dir.File("button.vyr");
  SaverSettings settings = test::PlainSettings();
  settings.BackgroundColor = 0x8000000F;
  test::WriteDataFile(path, settings, {{"a.bmp", test::EncodeBmp24(test::MakePattern(20, 10, 1))}});
  test::TManualClock clock;
  TMemorySurface surface(100, 80, 0);
  auto thread = TSaverThread::CreateUnstarted(path, &surface, {0, 0, 100, 80}, {100, 80}, &clock);
  thread->RunFrame();
  EXPECT_EQ(surface.Pixels().Pixel(0, 0), PixelFromColor(0x00C8D0D4));
  EXPECT_EQ(surface.Pixels().Pixel(99, 79), PixelFromColor(0x00C8D0D4));
}

}  // namespace
}  // namespace sv
