#include "engine/Effects.h"

#include <gtest/gtest.h>

#include <vector>

namespace sv {
namespace {

TRect Area(std::int32_t w, std::int32_t h) {
  return {0, 0, w, h};
}

// The owner of an effect run, on virtual time in microseconds: it waits what
// each step asks for, each wait ending on the next multiple of TickUs when that
// is set (Windows' 15.625 ms timer tick), and once Stopped it waits no more.
struct TOwner {
  std::int64_t NowUs = 0;
  std::int64_t TickUs = 0;
  bool Stopped = false;
  std::vector<std::int64_t> Waits;  // ms, as asked for

  // Runs `run` to its end; `copy` sees every copy and may move NowUs on (a
  // slow copy) or stop the owner.
  template <typename TCopyFn>
  void Run(TEffectRun& run, TCopyFn copy) {
    while (!run.Done()) {
      const std::int64_t wait = run.Step(NowUs / 1000, [&](const TCopy& c) { copy(c); });
      if (wait <= 0 || Stopped) continue;
      Waits.push_back(wait);
      std::int64_t target = NowUs + wait * 1000;
      if (TickUs > 0) target = (target + TickUs - 1) / TickUs * TickUs;
      NowUs = target;
    }
  }
};

// The copies of effect e on area a, made in no time.
std::vector<TCopy> CopiesOf(std::int32_t e, const TRect& r, TSize a, TEffectCopies mode = ecExact) {
  TEffectRun run(e, r, StepSizesFor(a.Width, r), a, mode);
  std::vector<TCopy> copies;
  TOwner().Run(run, [&](const TCopy& c) { copies.push_back(c); });
  return copies;
}

TEST(StepSizes, TableRows) {
  EXPECT_EQ(StepSizesFor(640, Area(640, 480)), (TStepSizes{8, 8, 8, 6}));
  EXPECT_EQ(StepSizesFor(800, Area(800, 600)), (TStepSizes{8, 8, 8, 6}));
  for (std::int32_t w : {1024, 1152, 1280, 1600})
    EXPECT_EQ(StepSizesFor(w, Area(w, w * 3 / 4)), (TStepSizes{16, 16, 16, 12})) << w;
  EXPECT_EQ(StepSizesFor(152, Area(152, 112)), (TStepSizes{2, 2, 4, 3}));
  EXPECT_EQ(StepSizesFor(35, Area(35, 39)), (TStepSizes{2, 2, 4, 3}));
}

// The rows are tested in order and a later one that holds wins: the width rows
// look at the area's width, the preview row at R's right edge.
TEST(StepSizes, LaterRowWins) {
  EXPECT_EQ(StepSizesFor(640, {-500, 0, 140, 480}), (TStepSizes{2, 2, 4, 3}));
  EXPECT_EQ(StepSizesFor(1024, {-900, 0, 199, 768}), (TStepSizes{2, 2, 4, 3}));
  EXPECT_EQ(StepSizesFor(1024, {-824, 0, 200, 768}), (TStepSizes{16, 16, 16, 12}));
  // A preview-sized area whose R reaches 200 is not a preview: derived steps.
  EXPECT_NE(StepSizesFor(152, {0, 0, 200, 112}), (TStepSizes{2, 2, 4, 3}));
}

struct TStepCountCase {
  TSize Area;
  std::int32_t Wipes0145, Wipes2367, Diagonal89, Diagonal1011;  // N + 1
};

class StepCountTest : public testing::TestWithParam<TStepCountCase> {};

TEST_P(StepCountTest, MatchesTheTable) {
  const TStepCountCase& c = GetParam();
  const TRect r = Area(c.Area.Width, c.Area.Height);
  const TStepSizes s = StepSizesFor(c.Area.Width, r);
  const std::int32_t expected[kEffectCount] = {c.Wipes0145,  c.Wipes0145,  c.Wipes2367,    c.Wipes2367,
                                               c.Wipes0145,  c.Wipes0145,  c.Wipes2367,    c.Wipes2367,
                                               c.Diagonal89, c.Diagonal89, c.Diagonal1011, c.Diagonal1011};
  for (std::int32_t e = 0; e < kEffectCount; ++e) EXPECT_EQ(EffectLastStep(e, r, s) + 1, expected[e]) << e;
}

INSTANTIATE_TEST_SUITE_P(Table, StepCountTest,
                         testing::Values(TStepCountCase{{800, 600}, 101, 76, 101, 101},
                                         TStepCountCase{{1024, 768}, 65, 49, 65, 65},
                                         TStepCountCase{{152, 112}, 77, 57, 39, 38},
                                         TStepCountCase{{640, 480}, 81, 61, 81, 81}));

// Areas the table does not cover get steps that keep every effect between 49
// and 101 steps, and every effect still ends with the whole picture in place.
class DerivedStepTest : public testing::TestWithParam<TSize> {};

TEST_P(DerivedStepTest, FortyNineToHundredOneSteps) {
  const TSize a = GetParam();
  const TRect r = Area(a.Width, a.Height);
  const TStepSizes s = StepSizesFor(a.Width, r);
  EXPECT_GT(s.SX, 0);
  EXPECT_GT(s.SY, 0);
  EXPECT_GT(s.DX, 0);
  EXPECT_GT(s.DY, 0);
  for (std::int32_t e = 0; e < kEffectCount; ++e) {
    const std::int32_t steps = EffectLastStep(e, r, s) + 1;
    EXPECT_GE(steps, 49) << "effect " << e;
    EXPECT_LE(steps, 101) << "effect " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, DerivedStepTest,
                         testing::Values(TSize{1360, 768}, TSize{1366, 768}, TSize{1440, 900},
                                         TSize{1680, 1050}, TSize{1920, 1080}, TSize{1920, 1200},
                                         TSize{2560, 1440}, TSize{3840, 2160}, TSize{200, 150},
                                         TSize{320, 240}, TSize{1536, 864}));

TEST(StepSizes, DerivedDiagonalsFitSixteenByNine) {
  // 1920 x 1080: one step count reaches both edges at once.
  const TStepSizes s = StepSizesFor(1920, Area(1920, 1080));
  const std::int32_t n = EffectLastStep(efxLinesHorizental, Area(1920, 1080), s);
  EXPECT_EQ(n * s.DX, 1920);
  EXPECT_EQ(n * s.DY, 1080);
}

struct TStepCase {
  TSize Area;
  std::int32_t Effect;
  std::int32_t Step;
  TCopy Expected;  // after clipping
};

class EffectStepTest : public testing::TestWithParam<TStepCase> {};

TEST_P(EffectStepTest, CopiesTheRightBlock) {
  const TStepCase& c = GetParam();
  const TRect r = Area(c.Area.Width, c.Area.Height);
  const TStepSizes s = StepSizesFor(c.Area.Width, r);
  const TCopy copy = ClipCopy(EffectCopy(c.Effect, r, s, c.Step), r, c.Area);
  EXPECT_EQ(copy, c.Expected) << copy.DstX << "," << copy.DstY << " " << copy.Width << "x" << copy.Height
                              << " from " << copy.SrcX << "," << copy.SrcY;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectStepTest,
    testing::Values(
        // 1024 x 768 effect 0: after step v columns 0 to 16 v - 1 are new
        TStepCase{{1024, 768}, 0, 1, {0, 0, 16, 768, 0, 0}},
        TStepCase{{1024, 768}, 0, 30, {0, 0, 480, 768, 0, 0}},
        TStepCase{{1024, 768}, 0, 64, {0, 0, 1024, 768, 0, 0}},
        // 1024 x 768 effect 5: columns 0-15 to 1008-1023, then 0-159 to 864-1023, then in place
        TStepCase{{1024, 768}, 5, 1, {1008, 0, 16, 768, 0, 0}},
        TStepCase{{1024, 768}, 5, 10, {864, 0, 160, 768, 0, 0}},
        TStepCase{{1024, 768}, 5, 64, {0, 0, 1024, 768, 0, 0}},
        // 800 x 600 effect 8 step 50: block (400, 300)-(799, 599) to (0, 0)-(399, 299)
        TStepCase{{800, 600}, 8, 50, {0, 0, 400, 300, 400, 300}},
        // 640 x 480 effect 10, last step: the whole bitmap in place
        TStepCase{{640, 480}, 10, 80, {0, 0, 640, 480, 0, 0}},
        // 152 x 112 effect 2, step 56: the whole bitmap in place
        TStepCase{{152, 112}, 2, 56, {0, 0, 152, 112, 0, 0}},
        TStepCase{{152, 112}, 2, 1, {0, 110, 152, 2, 0, 110}},
        // 152 x 112 effect 8, last step: source row -2 is clipped, rows 0-109 reach rows 2-111
        TStepCase{{152, 112}, 8, 38, {0, 2, 152, 110, 0, 0}},
        // step 0 copies nothing
        TStepCase{{1024, 768}, 4, 0, {0, 0, 0, 0, 0, 0}}));

TEST(Effects, OutOfRangeEffectCopiesNothing) {
  for (std::int32_t e : {12, -1}) {
    TEffectRun run(e, Area(800, 600), StepSizesFor(800, Area(800, 600)), {800, 600});
    EXPECT_TRUE(run.Done()) << e;
    TOwner owner;
    int copies = 0;
    owner.Run(run, [&](const TCopy&) { ++copies; });
    EXPECT_EQ(copies, 0) << e;
    EXPECT_EQ(run.Copies(), 0) << e;
    EXPECT_TRUE(owner.Waits.empty()) << e;
  }
}

// Runs every effect on each area into a model of the surface (which copy put
// each pixel there) and checks that it ends with the whole picture in place.
class EffectEndTest : public testing::TestWithParam<TSize> {};

TEST_P(EffectEndTest, EndsWithTheWholePictureInPlace) {
  const TSize a = GetParam();
  const TRect r = Area(a.Width, a.Height);
  const TStepSizes s = StepSizesFor(a.Width, r);
  for (std::int32_t e = 0; e < kEffectCount; ++e) {
    TOwner owner;
    TEffectRun run(e, r, s, a);
    // Each surface pixel remembers the source pixel that landed there last
    // (on small areas; on large ones the last copy must be the whole picture).
    const bool model = static_cast<std::int64_t>(a.Width) * a.Height <= 400 * 400;
    std::vector<std::int64_t> surface(model ? static_cast<std::size_t>(a.Width) * a.Height : 0, -1);
    std::vector<TCopy> copies;
    owner.Run(run, [&](const TCopy& c) {
      copies.push_back(c);
      ASSERT_GE(c.DstX, 0);
      ASSERT_GE(c.DstY, 0);
      ASSERT_LE(c.DstX + c.Width, a.Width);
      ASSERT_LE(c.DstY + c.Height, a.Height);
      ASSERT_GE(c.SrcX, 0);
      ASSERT_GE(c.SrcY, 0);
      ASSERT_LE(c.SrcX + c.Width, a.Width);
      ASSERT_LE(c.SrcY + c.Height, a.Height);
      if (!model) return;
      for (std::int32_t y = 0; y < c.Height; ++y)
        for (std::int32_t x = 0; x < c.Width; ++x)
          surface[static_cast<std::size_t>(c.DstY + y) * a.Width + c.DstX + x] =
              static_cast<std::int64_t>(c.SrcY + y) * a.Width + c.SrcX + x;
    });
    ASSERT_FALSE(copies.empty());
    EXPECT_EQ(copies.back(), (TCopy{0, 0, a.Width, a.Height, 0, 0})) << "effect " << e;
    for (std::size_t i = 0; i < surface.size(); ++i)
      ASSERT_EQ(surface[i], static_cast<std::int64_t>(i)) << "effect " << e << " pixel " << i;
    // N + 1 pauses of the effect's length, whatever the completing copy added.
    const std::int32_t n = EffectLastStep(e, r, s);
    EXPECT_EQ(owner.NowUs, (n + 1) * EffectPause(e) * 1000) << "effect " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, EffectEndTest,
                         testing::Values(TSize{152, 112}, TSize{1280, 1024}, TSize{35, 39}, TSize{1366, 768},
                                         TSize{800, 600}, TSize{201, 77}, TSize{1920, 1080}));

TEST(Effects, CompletingCopyOnlyWhenNeeded) {
  // 1024 x 768: every last step is the whole picture already.
  for (std::int32_t e = 0; e < kEffectCount; ++e) {
    const TRect r = Area(1024, 768);
    const TStepSizes s = StepSizesFor(1024, r);
    TEffectRun run(e, r, s, {1024, 768});
    TOwner().Run(run, [](const TCopy&) {});
    EXPECT_EQ(run.Copies(), EffectLastStep(e, r, s)) << e;  // step 0 is empty
  }
  // 1280 x 1024, effect 8 ends 64 rows short: one more copy.
  const std::vector<TCopy> copies = CopiesOf(8, Area(1280, 1024), {1280, 1024});
  ASSERT_EQ(copies.size(), 81u);
  EXPECT_EQ(copies[79], (TCopy{0, 0, 1280, 960, 0, 64}));
  EXPECT_EQ(copies[80], (TCopy{0, 0, 1280, 1024, 0, 0}));
}

// A sleeper that rounds every sleep up to Windows' 15.625 ms tick still ends
// every effect within 1.25 x its nominal (N + 1) x pause, with every copy in order.
class PacingTest : public testing::TestWithParam<TSize> {};

TEST_P(PacingTest, DeadlinesAbsorbACoarseTick) {
  const TSize a = GetParam();
  const TRect r = Area(a.Width, a.Height);
  const TStepSizes s = StepSizesFor(a.Width, r);
  for (std::int32_t e = 0; e < kEffectCount; ++e) {
    TOwner owner;
    owner.TickUs = 15625;
    TEffectRun run(e, r, s, a);
    std::vector<TCopy> copies;
    owner.Run(run, [&](const TCopy& c) { copies.push_back(c); });
    const std::int32_t n = EffectLastStep(e, r, s);
    const double nominalUs = (n + 1) * EffectPause(e) * 1000.0;
    EXPECT_LE(static_cast<double>(owner.NowUs), 1.25 * nominalUs) << "effect " << e;
    EXPECT_GE(static_cast<double>(owner.NowUs), nominalUs) << "effect " << e;
    // The same copies, in the same order, as without the coarse tick.
    EXPECT_EQ(copies, CopiesOf(e, r, a)) << "effect " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, PacingTest,
                         testing::Values(TSize{1024, 768}, TSize{800, 600}, TSize{152, 112},
                                         TSize{1920, 1080}, TSize{1366, 768}));

// Which copies an effect makes: fixed ones on the step table's widths and in
// the preview, pace-keeping ones on every other area.
TEST(EffectCopies, ExactOnTheTableWidthsOnly) {
  for (std::int32_t w : {640, 800, 1024, 1152, 1280, 1600})
    EXPECT_EQ(EffectCopiesFor(w, Area(w, w * 3 / 4)), ecExact) << w;
  EXPECT_EQ(EffectCopiesFor(152, Area(152, 112)), ecExact);
  for (std::int32_t w : {1366, 1920, 2560, 3840, 200})
    EXPECT_EQ(EffectCopiesFor(w, Area(w, w * 9 / 16)), ecKeepPace) << w;
}

// The surface as a model: each pixel remembers the source pixel that landed there
// last. Snapshot after every step (the owner's time moves on only in the pauses).
struct TSurfaceModel {
  TSize Area;
  std::vector<std::int32_t> Pixels;
  std::vector<std::pair<std::int64_t, std::uint64_t>> Steps;  // (time in us, hash of the pixels)
  explicit TSurfaceModel(TSize a) : Area(a), Pixels(static_cast<std::size_t>(a.Width) * a.Height, -1) {}
  std::uint64_t Hash() const {
    std::uint64_t h = 14695981039346656037ull;
    for (std::int32_t p : Pixels) h = (h ^ static_cast<std::uint32_t>(p)) * 1099511628211ull;
    return h;
  }
  void Apply(const TCopy& c, std::int64_t nowUs) {
    if (!Steps.empty() && Steps.back().first != nowUs) Steps.back().second = Hash();
    for (std::int32_t y = 0; y < c.Height; ++y)
      for (std::int32_t x = 0; x < c.Width; ++x)
        Pixels[static_cast<std::size_t>(c.DstY + y) * Area.Width + c.DstX + x] =
            (c.SrcY + y) * Area.Width + c.SrcX + x;
    if (Steps.empty() || Steps.back().first != nowUs) Steps.emplace_back(nowUs, 0);
  }
  void Finish() {
    if (!Steps.empty()) Steps.back().second = Hash();
  }
};

// With copies that take no time, the pace-keeping copies leave the surface after
// every step exactly as the fixed ones do, and the wipes copy each pixel once.
class KeepPaceTest : public testing::TestWithParam<TSize> {};

TEST_P(KeepPaceTest, EveryStepLooksTheSame) {
  const TSize a = GetParam();
  const TRect r = Area(a.Width, a.Height);
  const TStepSizes s = StepSizesFor(a.Width, r);
  for (std::int32_t e = 0; e < kEffectCount; ++e) {
    TSurfaceModel exact(a), paced(a);
    std::int64_t copiedPixels = 0;
    {
      TOwner owner;
      TEffectRun run(e, r, s, a, ecExact);
      owner.Run(run, [&](const TCopy& c) { exact.Apply(c, owner.NowUs); });
    }
    {
      TOwner owner;
      TEffectRun run(e, r, s, a, ecKeepPace);
      owner.Run(run, [&](const TCopy& c) {
        copiedPixels += static_cast<std::int64_t>(c.Width) * c.Height;
        paced.Apply(c, owner.NowUs);
      });
    }
    exact.Finish();
    paced.Finish();
    EXPECT_EQ(paced.Pixels, exact.Pixels) << "effect " << e;
    ASSERT_EQ(paced.Steps.size(), exact.Steps.size()) << "effect " << e;
    for (std::size_t i = 0; i < exact.Steps.size(); ++i) {
      EXPECT_EQ(paced.Steps[i].first, exact.Steps[i].first) << "effect " << e << " step " << i;
      ASSERT_EQ(paced.Steps[i].second, exact.Steps[i].second) << "effect " << e << " step " << i;
    }
    if (e <= efxWipeUp) {
      EXPECT_EQ(copiedPixels, static_cast<std::int64_t>(a.Width) * a.Height) << e;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, KeepPaceTest, testing::Values(TSize{201, 77}, TSize{35, 39}, TSize{67, 129}));

// Copies slower than the pause: the fixed copies make every step whatever it
// costs; the pace-keeping ones leave out late steps but never the last, and the
// effect ends within its nominal duration plus the copies of its last step.
TEST(EffectCopies, SlowCopies) {
  struct TCase {
    TSize Area;
    TEffectCopies Mode;
  };
  for (const TCase& c :
       {TCase{{1024, 768}, ecExact}, TCase{{3840, 2160}, ecKeepPace}, TCase{{1366, 768}, ecKeepPace}}) {
    const TRect r = Area(c.Area.Width, c.Area.Height);
    const TStepSizes s = StepSizesFor(c.Area.Width, r);
    for (std::int32_t e = 0; e < kEffectCount; ++e) {
      // A copy costs 1 us per 1000 pixels: a whole 4K frame about 8 ms.
      TOwner owner;
      TEffectRun run(e, r, s, c.Area, c.Mode);
      std::vector<TCopy> copies;
      std::int64_t lastCopyUs = 0;
      owner.Run(run, [&](const TCopy& copy) {
        copies.push_back(copy);
        lastCopyUs = static_cast<std::int64_t>(copy.Width) * copy.Height / 1000;
        owner.NowUs += lastCopyUs;
      });
      const std::vector<TCopy> all = CopiesOf(e, r, c.Area, c.Mode);
      ASSERT_FALSE(copies.empty());
      EXPECT_EQ(copies.back(), all.back()) << "effect " << e;
      const std::int64_t nominalUs = (EffectLastStep(e, r, s) + 1) * EffectPause(e) * 1000;
      if (c.Mode == ecExact) {
        EXPECT_EQ(copies, all) << "effect " << e;
      } else {
        // Only where a copy outlasts a pause are there steps to leave out (the
        // wipes' strips never do).
        if (c.Area.Width == 3840 && e > efxWipeUp) {
          EXPECT_LT(copies.size(), all.size()) << "effect " << e;
        }
        // The last copy starts early by about the length of the one before it:
        // the effect ends well within one whole copy of its nominal end.
        EXPECT_LE(owner.NowUs, nominalUs + std::max<std::int64_t>(lastCopyUs * 3 / 4, 1000))
            << "effect " << e;
      }
    }
  }
}

TEST(Effects, StopCopiesTheRestWithoutPauses) {
  const TRect r = Area(1024, 768);
  TEffectRun run(0, r, StepSizesFor(1024, r), {1024, 768});
  TOwner owner;
  std::vector<TCopy> copies;
  owner.Run(run, [&](const TCopy& c) {
    copies.push_back(c);
    if (copies.size() == 10) owner.Stopped = true;
  });
  EXPECT_EQ(copies.size(), 64u);
  EXPECT_EQ(copies.back(), (TCopy{0, 0, 1024, 768, 0, 0}));
  // Pauses stopped at the tenth copy (step 10): 11 pauses were due up to then.
  EXPECT_EQ(owner.Waits.size(), 10u);
}

TEST(Effects, ClipKeepsPixelsWhereTheUnclippedCopyPutsThem) {
  const TCopy c = ClipCopy({-5, 10, 20, 20, 3, -4}, {0, 0, 100, 100}, {12, 50});
  // Destination x from 0 (source 8) to source edge 12; y from 14 (source 0).
  EXPECT_EQ(c, (TCopy{0, 14, 4, 16, 8, 0}));
  EXPECT_TRUE(ClipCopy({200, 0, 10, 10, 0, 0}, {0, 0, 100, 100}, {100, 100}).Empty());
}

}  // namespace
}  // namespace sv
