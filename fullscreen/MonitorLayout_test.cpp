#include "fullscreen/MonitorLayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "engine/Bitmap32.h"
#include "engine/MemorySurface.h"
#include "fullscreen/SaverThreadGroup.h"

namespace sv {
namespace {

struct TLayoutCase {
  const char* Name;
  std::vector<TMonitor> Monitors;
  TRect Virtual;             // the bounding box, where the window goes
  std::vector<TRect> Areas;  // in the window's coordinates, monitor 0 first
};

TEST(MonitorLayoutTest, AreasInTheWindowsCoordinates) {
  const TLayoutCase cases[] = {
      {"OneMonitor", {{{0, 0, 1024, 768}, true}}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}}},
      {"SideBySideOfDifferentSizes",
       {{{0, 0, 1024, 768}, true}, {{1024, 0, 1824, 600}, false}},
       {0, 0, 1824, 768},
       {{0, 0, 1024, 768}, {1024, 0, 1824, 600}}},
      // Left of the primary: negative desktop coordinates, the window starts there.
      {"LeftOfThePrimary",
       {{{0, 0, 1024, 768}, true}, {{-800, 0, 0, 600}, false}},
       {-800, 0, 1024, 768},
       {{800, 0, 1824, 768}, {0, 0, 800, 600}}},
      {"AboveAndLeft",
       {{{-1280, -1024, 0, 0}, false}, {{0, 0, 1920, 1080}, true}, {{1920, 200, 3286, 968}, false}},
       {-1280, -1024, 3286, 1080},
       {{1280, 1024, 3200, 2104}, {0, 0, 1280, 1024}, {3200, 1224, 4566, 1992}}},
      // The k of "monitor k": after the primary, left to right, then top to bottom.
      {"OrderAfterThePrimary",
       {{{2048, 0, 3072, 768}, false},
        {{1024, 768, 2048, 1536}, false},
        {{1024, 0, 2048, 768}, true},
        {{0, 0, 1024, 768}, false}},
       {0, 0, 3072, 1536},
       {{1024, 0, 2048, 768}, {0, 0, 1024, 768}, {1024, 768, 2048, 1536}, {2048, 0, 3072, 768}}},
      // A mirrored display reports the same rectangle twice: one show there.
      {"MirroredOnce",
       {{{0, 0, 1280, 1024}, true}, {{0, 0, 1280, 1024}, false}},
       {0, 0, 1280, 1024},
       {{0, 0, 1280, 1024}}},
      {"EmptyMonitorIgnored",
       {{{0, 0, 800, 600}, true}, {{800, 0, 800, 600}, false}},
       {0, 0, 800, 600},
       {{0, 0, 800, 600}}},
      {"NoMonitorGivesTheWindow", {}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}}},
  };
  for (const TLayoutCase& c : cases) {
    const TRect window = VirtualScreenOf(c.Monitors, TRect{0, 0, 1024, 768});
    EXPECT_EQ(window, c.Virtual) << c.Name;
    EXPECT_EQ(MonitorAreas(window, c.Monitors), c.Areas) << c.Name;
  }
}

TEST(MonitorLayoutTest, AMonitorOutsideTheWindowIsCutToIt) {
  // The system's virtual screen is what the window covers; a monitor reaching
  // past it (a layout changing under the saver) draws only inside.
  const std::vector<TMonitor> monitors = {{{0, 0, 1024, 768}, true}, {{1024, 0, 2048, 768}, false}};
  EXPECT_EQ(MonitorAreas(TRect{0, 0, 1536, 768}, monitors),
            (std::vector<TRect>{{0, 0, 1024, 768}, {1024, 0, 1536, 768}}));
  EXPECT_EQ(MonitorAreas(TRect{0, 0, 1024, 768}, monitors), (std::vector<TRect>{{0, 0, 1024, 768}}));
}

// Widened by AddUpdateRect to the first rectangle it hears of.
constexpr TRect kNothingHeard{INT_MAX, INT_MAX, INT_MIN, INT_MIN};

class SaverThreadGroupTest : public testing::Test {
 protected:
  SaverThreadGroupTest() {
    // 1024 x 768 beside 800 x 600, the gap below the smaller one.
    Group.Add({0, 0, 1024, 768}, Primary);
    Group.Add({1024, 0, 1824, 600}, Secondary);
  }
  // Whether a copy of the thread still reaches its surface.
  static bool ReachesSurface(TSaverControl& thread, TMemorySurface& surface) {
    TBitmap32 picture;
    picture.SetSize(1, 1);
    const std::int64_t before = surface.CopyCount();
    thread.CopyToSurface(picture, TCopy{0, 0, 1, 1, 0, 0});
    return surface.CopyCount() > before;
  }
  TMemorySurface PrimarySurface{4, 4};
  TMemorySurface SecondarySurface{4, 4};
  std::shared_ptr<TSaverControl> Primary = std::make_shared<TSaverControl>(kNothingHeard, &PrimarySurface);
  std::shared_ptr<TSaverControl> Secondary =
      std::make_shared<TSaverControl>(kNothingHeard, &SecondarySurface);
  TSaverThreadGroup Group;
};

TEST(SaverThreadGroupPaintTest, PaintRectanglesReachEachMonitorInItsOwnCoordinates) {
  struct TCase {
    TRect Paint;
    TRect Primary, Secondary;
  };
  const TCase cases[] = {
      {{0, 0, 1824, 768}, {0, 0, 1024, 768}, {0, 0, 800, 600}},
      {{10, 20, 300, 400}, {10, 20, 300, 400}, kNothingHeard},
      {{1000, 100, 1100, 200}, {1000, 100, 1024, 200}, {0, 100, 76, 200}},
      {{1100, 650, 1300, 760}, kNothingHeard, kNothingHeard},  // in the gap
      {{1024, 599, 1025, 600}, kNothingHeard, {0, 599, 1, 600}},
  };
  for (const TCase& c : cases) {
    auto primary = std::make_shared<TSaverControl>(kNothingHeard, nullptr);
    auto secondary = std::make_shared<TSaverControl>(kNothingHeard, nullptr);
    TSaverThreadGroup group;
    group.Add({0, 0, 1024, 768}, primary);
    group.Add({1024, 0, 1824, 600}, secondary);
    group.AddUpdateRect(c.Paint);
    EXPECT_EQ(primary->UpdateRect(), c.Primary) << c.Paint.Left << "," << c.Paint.Top;
    EXPECT_EQ(secondary->UpdateRect(), c.Secondary) << c.Paint.Left << "," << c.Paint.Top;
  }
}

TEST_F(SaverThreadGroupTest, StopReachesEveryMonitor) {
  Group.Terminate();
  EXPECT_TRUE(Primary->Terminated());
  EXPECT_TRUE(Secondary->Terminated());
}

TEST_F(SaverThreadGroupTest, FinishedThreadsKeepTheirSurfaces) {
  Primary->MarkFinished();
  Secondary->MarkFinished();
  EXPECT_TRUE(Group.WaitOrReleaseSurface(5000));
  EXPECT_TRUE(ReachesSurface(*Primary, PrimarySurface));
  EXPECT_TRUE(ReachesSurface(*Secondary, SecondarySurface));
}

TEST_F(SaverThreadGroupTest, OneUnfinishedThreadCutsEveryMonitorOffItsSurface) {
  Primary->MarkFinished();
  EXPECT_FALSE(Group.WaitOrReleaseSurface(20));
  EXPECT_FALSE(ReachesSurface(*Primary, PrimarySurface));
  EXPECT_FALSE(ReachesSurface(*Secondary, SecondarySurface));
}

}  // namespace
}  // namespace sv
