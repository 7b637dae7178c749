#include "fullscreen/MonitorLayout.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace sv
