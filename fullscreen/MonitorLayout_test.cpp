#include "fullscreen/MonitorLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fullscreen/SaverThreadGroup.h"

namespace sv {
namespace {

struct TLayoutCase {
  const char* Name;
  std::vector<TMonitor> Monitors;
  TFormRect Virtual;             // the bounding box, where the window goes
  std::vector<TFormRect> Areas;  // in the window's coordinates, monitor 0 first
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
    const TFormRect window = VirtualScreenOf(c.Monitors, TFormRect{0, 0, 1024, 768});
    EXPECT_EQ(window, c.Virtual) << c.Name;
    EXPECT_EQ(MonitorAreas(window, c.Monitors), c.Areas) << c.Name;
  }
}

TEST(MonitorLayoutTest, AMonitorOutsideTheWindowIsCutToIt) {
  // The system's virtual screen is what the window covers; a monitor reaching
  // past it (a layout changing under the saver) draws only inside.
  const std::vector<TMonitor> monitors = {{{0, 0, 1024, 768}, true}, {{1024, 0, 2048, 768}, false}};
  EXPECT_EQ(MonitorAreas(TFormRect{0, 0, 1536, 768}, monitors),
            (std::vector<TFormRect>{{0, 0, 1024, 768}, {1024, 0, 1536, 768}}));
  EXPECT_EQ(MonitorAreas(TFormRect{0, 0, 1024, 768}, monitors), (std::vector<TFormRect>{{0, 0, 1024, 768}}));
}

struct TRecordingThread : ISaverThreadControl {
  int Terminates = 0;
  int Releases = 0;
  bool Finishes = true;
  std::vector<std::int32_t> Waits;
  std::vector<TFormRect> Rects;
  void Terminate() override { ++Terminates; }
  bool WaitFor(std::int32_t timeoutMs) override {
    Waits.push_back(timeoutMs);
    return Finishes;
  }
  void ReleaseSurface() override { ++Releases; }
  void AddUpdateRect(const TFormRect& r) override { Rects.push_back(r); }
};

class SaverThreadGroupTest : public testing::Test {
 protected:
  SaverThreadGroupTest() {
    // 1024 x 768 beside 800 x 600, the gap below the smaller one.
    Group.Add({0, 0, 1024, 768}, Primary);
    Group.Add({1024, 0, 1824, 600}, Secondary);
  }
  std::shared_ptr<TRecordingThread> Primary = std::make_shared<TRecordingThread>();
  std::shared_ptr<TRecordingThread> Secondary = std::make_shared<TRecordingThread>();
  TSaverThreadGroup Group;
};

TEST_F(SaverThreadGroupTest, PaintRectanglesReachEachMonitorInItsOwnCoordinates) {
  struct TCase {
    TFormRect Paint;
    std::vector<TFormRect> Primary, Secondary;
  };
  const TCase cases[] = {
      {{0, 0, 1824, 768}, {{0, 0, 1024, 768}}, {{0, 0, 800, 600}}},
      {{10, 20, 300, 400}, {{10, 20, 300, 400}}, {}},
      {{1000, 100, 1100, 200}, {{1000, 100, 1024, 200}}, {{0, 100, 76, 200}}},
      {{1100, 650, 1300, 760}, {}, {}},  // in the gap
      {{1024, 599, 1025, 600}, {}, {{0, 599, 1, 600}}},
  };
  for (const TCase& c : cases) {
    Primary->Rects.clear();
    Secondary->Rects.clear();
    Group.AddUpdateRect(c.Paint);
    EXPECT_EQ(Primary->Rects, c.Primary);
    EXPECT_EQ(Secondary->Rects, c.Secondary);
  }
}

TEST_F(SaverThreadGroupTest, StopWaitAndReleaseReachEveryMonitor) {
  Group.Terminate();
  EXPECT_EQ(Primary->Terminates, 1);
  EXPECT_EQ(Secondary->Terminates, 1);
  EXPECT_TRUE(Group.WaitFor(5000));
  // One bound for all: the second wait gets what the first left of it.
  ASSERT_EQ(Secondary->Waits.size(), 1u);
  EXPECT_LE(Secondary->Waits[0], 5000);
  EXPECT_GT(Secondary->Waits[0], 4000);

  Secondary->Finishes = false;
  EXPECT_FALSE(WaitOrReleaseSurface(Group, 100));
  EXPECT_EQ(Primary->Releases, 1);
  EXPECT_EQ(Secondary->Releases, 1);
}

}  // namespace
}  // namespace sv
