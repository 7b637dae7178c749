#include "engine/MonitorShare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine/MemorySurface.h"
#include "engine/SaverThread.h"
#include "tests/support/DataFiles.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ManualClock.h"

namespace sv {
namespace {

using test::TManualClock;

// A scripted generator: the positions it gives, in order, modulo n.
struct TScriptedDraw {
  std::vector<std::int32_t> Positions;
  std::size_t Next = 0;
  std::int32_t operator()(std::int32_t n) { return Positions[Next++ % Positions.size()] % n; }
};

struct TPickCase {
  const char* Name;
  std::vector<std::int32_t> Left;
  std::int32_t Count, OnScreen;
  bool FirstFrame;
  std::vector<std::int32_t> Taken;
  std::vector<std::int32_t> Draws;
  std::int32_t Expected;
  std::size_t LeftAfter;
  std::vector<std::int32_t> Coming = {};
};

TEST(PickRandomPictureTest, Table) {
  const TPickCase cases[] = {
      // Alone: one draw, or drawn again while it is the picture on screen.
      {"FirstFrameTakesTheFirstDraw", {0, 1, 2}, 3, 0, true, {}, {0}, 0, 2},
      {"DrawnAgainWhileOnScreen", {0, 1, 2}, 3, 1, false, {}, {1, 1, 2}, 2, 2},
      {"OnePictureRepeats", {0}, 1, 0, false, {}, {0}, 0, 0},
      {"EmptyListIsRefilled", {}, 4, 3, false, {}, {3, 0}, 0, 3},
      {"NoPicture", {}, 0, 0, true, {}, {0}, -1, 0},
      // With other monitors: what they show is drawn again too.
      {"TakenIsDrawnAgain", {0, 1, 2, 3}, 4, 0, false, {1, 2}, {1, 2, 0, 3}, 3, 3},
      {"FirstFrameAvoidsTaken", {0, 1, 2}, 3, 0, true, {0}, {0, 0, 2}, 2, 2},
      // The rest of the cycle is on the other monitors: a new cycle starts.
      {"NewCycleWhenTheRestIsTaken", {3}, 4, 0, false, {3}, {0, 3, 1}, 1, 3},
      // As many pictures as monitors: the one on screen stays rather than doubling one.
      {"RepeatsRatherThanDoubles", {1}, 2, 0, false, {1}, {1, 0}, 0, 1},
      // Fewer pictures than monitors: doubling cannot be helped, repeating can.
      {"DoublesRatherThanRepeats", {0, 1}, 2, 0, false, {0, 1}, {0, 1}, 1, 1},
      // What another monitor has prepared is avoided while there is a choice, and only then.
      {"ComingAvoidedWhileThereIsAChoice", {0, 1, 2}, 3, 0, false, {}, {1, 0, 2}, 2, 2, {1}},
      {"ComingGivesWayBeforeTheScreen", {1}, 2, 0, false, {}, {0, 1}, 1, 1, {1}},
  };
  for (const TPickCase& c : cases) {
    std::vector<std::int32_t> left = c.Left;
    TScriptedDraw draw{c.Draws};
    const std::int32_t picked = PickRandomPicture(
        left, c.Count, c.OnScreen, c.FirstFrame, c.Taken, [&](std::int32_t n) { return draw(n); }, c.Coming);
    EXPECT_EQ(picked, c.Expected) << c.Name;
    EXPECT_EQ(left.size(), c.LeftAfter) << c.Name;
    EXPECT_EQ(std::count(left.begin(), left.end(), picked), 0) << c.Name;
  }
}

class MonitorShowTest : public testing::Test {
 protected:
  std::string MakeFile(std::int32_t count, std::int32_t sequenceMode) {
    SaverSettings settings = test::PlainSettings();
    settings.SequenceMode = sequenceMode;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> pictures;
    for (std::int32_t i = 0; i < count; ++i)
      pictures.push_back(
          {"p" + std::to_string(i) + ".bmp", test::EncodeBmp24(test::MakePattern(8, 6, i + 1))});
    const std::string path =
        FDir.File("desk" + std::to_string(count) + "-" + std::to_string(sequenceMode) + ".vyr");
    test::WriteDataFile(path, settings, pictures);
    return path;
  }
  // One unstarted thread a monitor, sharing the desk's claims when there are several.
  void MakeDesk(const std::string& path, std::int32_t monitors) {
    FThreads.clear();
    FSurfaces.clear();
    auto claims = monitors > 1 ? std::make_shared<TPictureClaims>(monitors) : nullptr;
    for (std::int32_t k = 0; k < monitors; ++k) {
      // Monitors of different sizes.
      const TSize size{40 + 8 * k, 30 + 6 * k};
      FSurfaces.push_back(std::make_unique<TMemorySurface>(size.Width, size.Height));
      FThreads.push_back(TSaverThread::CreateUnstarted(path, FSurfaces.back().get(),
                                                       {0, 0, size.Width, size.Height}, size, &FClock,
                                                       TMonitorShare{k, claims}));
    }
  }

  TTempDir FDir;
  TManualClock FClock;
  std::vector<std::unique_ptr<TMemorySurface>> FSurfaces;
  std::vector<std::unique_ptr<TSaverThread>> FThreads;
};

TEST_F(MonitorShowTest, DirectoryOrderMonitorKStartsWithPictureK) {
  struct TCase {
    std::int32_t Count, Monitors;
  };
  for (TCase c : {TCase{5, 1}, TCase{5, 2}, TCase{3, 3}, TCase{4, 3}, TCase{2, 3}, TCase{1, 2}}) {
    // In step, and with monitor 0 a frame ahead of the others (monitors of
    // different sizes take different times for their effects).
    for (std::int32_t ahead : {0, 1}) {
      MakeDesk(MakeFile(c.Count, 1), c.Monitors);
      std::vector<std::int32_t> frames(static_cast<std::size_t>(c.Monitors), 0);
      auto step = [&](std::int32_t k) {
        TSaverThread& thread = *FThreads[static_cast<std::size_t>(k)];
        thread.RunFrame();
        const std::int32_t frame = frames[static_cast<std::size_t>(k)]++;
        EXPECT_EQ(thread.ImageIndex(), (k + frame) % c.Count)
            << c.Count << " pictures, monitor " << k << " frame " << frame << ", ahead " << ahead;
      };
      for (std::int32_t i = 0; i < ahead; ++i) step(0);
      for (std::int32_t round = 0; round < 2 * c.Count + 1; ++round)
        for (std::int32_t k = 0; k < c.Monitors; ++k) step(k);
    }
  }
}

TEST_F(MonitorShowTest, RandomOrderNeverShowsOnePictureOnTwoMonitors) {
  struct TCase {
    std::int32_t Count, Monitors;
  };
  for (TCase c : {TCase{2, 2}, TCase{3, 2}, TCase{5, 2}, TCase{3, 3}, TCase{7, 3}, TCase{2, 3}}) {
    const std::string path = MakeFile(c.Count, 0);
    for (std::int64_t seed : {0, 1, 777, 86399999}) {
      FClock.SetTimeOfDay(seed, 37);
      MakeDesk(path, c.Monitors);
      std::vector<std::vector<std::int32_t>> sequences(static_cast<std::size_t>(c.Monitors));
      // The monitors take turns, each frame after the one before on another monitor.
      for (std::int32_t frame = 0; frame < 4 * c.Count; ++frame)
        for (std::int32_t k = 0; k < c.Monitors; ++k) {
          TSaverThread& thread = *FThreads[static_cast<std::size_t>(k)];
          thread.RunFrame();
          ASSERT_GE(thread.ImageIndex(), 0);
          ASSERT_LT(thread.ImageIndex(), c.Count);
          sequences[static_cast<std::size_t>(k)].push_back(thread.ImageIndex());
          if (c.Count < c.Monitors || (frame == 0 && k + 1 < c.Monitors)) continue;
          std::set<std::int32_t> onScreen;
          for (const auto& t : FThreads) onScreen.insert(t->ImageIndex());
          EXPECT_EQ(onScreen.size(), static_cast<std::size_t>(c.Monitors))
              << c.Count << " pictures, seed " << seed << ", frame " << frame << " of monitor " << k;
        }
      for (const auto& sequence : sequences) {
        // With a picture to spare, a monitor never shows the same one twice in a row.
        if (c.Count > c.Monitors) {
          for (std::size_t i = 1; i < sequence.size(); ++i)
            EXPECT_NE(sequence[i], sequence[i - 1]) << c.Count << " pictures, seed " << seed;
        }
        // Over time every monitor shows more than one picture, unless they have one each.
        if (c.Count > c.Monitors) {
          EXPECT_GT(std::set<std::int32_t>(sequence.begin(), sequence.end()).size(), 1u);
        }
      }
    }
  }
}

// The monitors' threads running at once, sharing their claims (for the thread
// sanitizer as much as for the outcome): each draws, and all stop when asked.
TEST_F(MonitorShowTest, RunningMonitorsShareTheirClaimsAndStop) {
  const std::string path = MakeFile(3, 0);
  auto claims = std::make_shared<TPictureClaims>(3);
  std::vector<std::unique_ptr<TMemorySurface>> surfaces;
  std::vector<std::shared_ptr<TSaverControl>> controls;
  for (std::int32_t k = 0; k < 3; ++k) {
    surfaces.push_back(std::make_unique<TMemorySurface>(40, 30, 0xFF00FF));
    controls.push_back(TSaverThread::StartWithPath(path, surfaces.back().get(), {0, 0, 40, 30}, {40, 30},
                                                   &FClock, TMonitorShare{k, claims}));
  }
  // The fake clock does not wait: every thread goes from frame to frame at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto& control : controls) control->Terminate();
  for (auto& control : controls) ASSERT_TRUE(control->WaitFor(static_cast<std::int32_t>(test::kTestWaitMs)));
  // Read only now that the threads have finished.
  for (auto& surface : surfaces) EXPECT_GE(surface->CopyCount(), 1);
}

}  // namespace
}  // namespace sv
