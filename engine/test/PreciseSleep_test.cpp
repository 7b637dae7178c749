#include "engine/PreciseSleep.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/support/ManualClock.h"

namespace sv {
namespace {

// Virtual time: a coarse wait is rounded up to the default 15.625 ms tick, as
// Windows does without a raised timer resolution; a precise wait lasts what
// was asked plus a small overhead. Nothing really waits.
class TTickRoundingPrimitives : public ISleepPrimitives {
 public:
  static constexpr std::int64_t kTickUs = 15625;
  static constexpr std::int64_t kPreciseOverheadUs = 40;

  TTickRoundingPrimitives() { FTime.SetUs(1000000); }

  std::int64_t NowUs() override { return FTime.NowUs(); }
  bool CoarseWait(std::int64_t ms) override {
    ++CoarseWaits;
    std::int64_t end = FTime.NowUs() + RoundUpToTick(ms * 1000);
    if (StopAtUs <= end) {
      FTime.SetUs(std::max(FTime.NowUs(), StopAtUs));
      return true;
    }
    FTime.SetUs(end);
    return false;
  }
  void PreciseWait(std::int64_t us) override {
    ++PreciseWaits;
    FTime.AdvanceUs(us + kPreciseOverheadUs);
  }
  bool StopRequested() override { return FTime.NowUs() >= StopAtUs; }

  // A plain sleep through the coarse wait alone: what the pauses cost without precision.
  void PlainSleep(std::int64_t ms) { FTime.AdvanceUs(RoundUpToTick(ms * 1000)); }
  static std::int64_t RoundUpToTick(std::int64_t us) { return (us + kTickUs - 1) / kTickUs * kTickUs; }

  std::int64_t StopAtUs = std::numeric_limits<std::int64_t>::max();
  int CoarseWaits = 0;
  int PreciseWaits = 0;

 private:
  test::TManualClock FTime;
};

TEST(PreciseSleepTest, SixtyFiveShortPausesLastWhatTheyAsk) {
  // A 65-step wipe paced at 2 ms a step.
  TTickRoundingPrimitives plain;
  std::int64_t start = plain.NowUs();
  for (int i = 0; i < 65; ++i) plain.PlainSleep(2);
  const std::int64_t plainUs = plain.NowUs() - start;
  EXPECT_GT(plainUs, 1000000);  // the fault: a second instead of 130 ms

  TTickRoundingPrimitives precise;
  start = precise.NowUs();
  for (int i = 0; i < 65; ++i) EXPECT_TRUE(PreciseSleep(2, precise));
  const std::int64_t preciseUs = precise.NowUs() - start;
  EXPECT_GE(preciseUs, 65 * 2000);
  EXPECT_LE(preciseUs, 65 * (2000 + TTickRoundingPrimitives::kPreciseOverheadUs));
  EXPECT_EQ(precise.CoarseWaits, 0);
}

TEST(PreciseSleepTest, EachLengthEndsAtItsDeadlineWaitingMostlyCoarse) {
  for (std::int64_t ms : {1, 2, 3, 5, 15, 16, 17, 20, 21, 36, 50, 130, 1000, 5000, 60000}) {
    TTickRoundingPrimitives p;
    const std::int64_t start = p.NowUs();
    EXPECT_TRUE(PreciseSleep(ms, p)) << ms;
    const std::int64_t elapsed = p.NowUs() - start;
    EXPECT_GE(elapsed, ms * 1000) << ms;
    EXPECT_LE(elapsed, ms * 1000 + TTickRoundingPrimitives::kPreciseOverheadUs) << ms;
    // Precise waits only for the last margin and a tick at most: a long
    // interval does not spin in short slices.
    const std::int64_t preciseSpanUs = (kCoarseMarginMs + 16) * 1000;
    EXPECT_LE(p.PreciseWaits, preciseSpanUs / kPreciseSliceUs + 2) << ms;
  }
}

TEST(PreciseSleepTest, NothingToWaitFor) {
  for (std::int64_t ms : {0, -1, -5000}) {
    TTickRoundingPrimitives p;
    const std::int64_t start = p.NowUs();
    EXPECT_TRUE(PreciseSleep(ms, p));
    EXPECT_EQ(p.NowUs(), start);
    EXPECT_EQ(p.CoarseWaits + p.PreciseWaits, 0);
  }
}

TEST(PreciseSleepTest, AStopAlreadyMadeEndsAtOnce) {
  TTickRoundingPrimitives p;
  p.StopAtUs = 0;
  const std::int64_t start = p.NowUs();
  EXPECT_FALSE(PreciseSleep(5000, p));
  EXPECT_EQ(p.NowUs(), start);
}

TEST(PreciseSleepTest, AStopEndsTheSleepWhereItComes) {
  struct TCase {
    std::int64_t SleepMs;
    std::int64_t StopAfterUs;
  };
  // In the coarse part, in the precise part, right at the end.
  const TCase cases[] = {{5000, 1000}, {5000, 2500000}, {5000, 4990000}, {30, 25000}, {3, 1500}};
  for (const TCase& c : cases) {
    TTickRoundingPrimitives p;
    const std::int64_t start = p.NowUs();
    p.StopAtUs = start + c.StopAfterUs;
    EXPECT_FALSE(PreciseSleep(c.SleepMs, p)) << c.SleepMs << " " << c.StopAfterUs;
    // Seen at once in a coarse wait, or after the precise slice that runs.
    EXPECT_LE(p.NowUs() - p.StopAtUs, kPreciseSliceUs + TTickRoundingPrimitives::kPreciseOverheadUs);
  }
}

}  // namespace
}  // namespace sv
