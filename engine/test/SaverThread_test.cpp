#include "engine/SaverThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <limits>
#include <numeric>
#include <set>
#include <thread>

#include "engine/ByteWriter.h"
#include "engine/MemorySurface.h"
#include "tests/support/DataFiles.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/ManualClock.h"

namespace sv {
namespace {

using test::TManualClock;

// A data file of `count` small distinct BMP pictures.
class SaverThreadTest : public testing::Test {
 protected:
  std::string MakeFile(std::int32_t count, SaverSettings settings = test::PlainSettings(),
                       const std::string& name = "saver.vyr") {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> pictures;
    for (std::int32_t i = 0; i < count; ++i)
      pictures.push_back(
          {"p" + std::to_string(i) + ".bmp", test::EncodeBmp24(test::MakePattern(8, 6, i + 1))});
    const std::string path = FDir.File(name);
    test::WriteDataFile(path, settings, pictures);
    return path;
  }
  std::unique_ptr<TSaverThread> Make(const std::string& path, TSize area = {64, 48}) {
    return TSaverThread::CreateUnstarted(path, &FSurface, {0, 0, area.Width, area.Height}, {1024, 768},
                                         &FClock);
  }
  // The picture indices of `frames` frames.
  std::vector<std::int32_t> Order(TSaverThread& thread, int frames) {
    std::vector<std::int32_t> order;
    for (int i = 0; i < frames; ++i) {
      thread.RunFrame();
      order.push_back(thread.ImageIndex());
    }
    return order;
  }

  TTempDir FDir;
  TManualClock FClock;
  TMemorySurface FSurface{64, 48};
};

TEST_F(SaverThreadTest, ConstructionFields) {
  const std::string path = MakeFile(3);
  auto thread = Make(path, {152, 112});
  EXPECT_EQ(thread->Origin().Left, 0);
  EXPECT_EQ(thread->Origin().Top, 0);
  EXPECT_EQ(thread->Origin().Right, 152);
  EXPECT_EQ(thread->Origin().Bottom, 112);
  const TRect u = thread->Control().UpdateRect();
  EXPECT_EQ(u.Left, 0);
  EXPECT_EQ(u.Top, 0);
  EXPECT_EQ(u.Right, 152);
  EXPECT_EQ(u.Bottom, 112);
  EXPECT_EQ(thread->Pause(), 5);
  EXPECT_TRUE(thread->FirstFrame());
  EXPECT_EQ(thread->ImageCount(), 3);
  EXPECT_EQ(thread->DataFilePathCopy(), path);
}

// The saver and the preview use this user's stored record in place of the
// file's when it is valid, and the file's otherwise: the background colour
// around the first picture shows which one was in force.
TEST_F(SaverThreadTest, AValidUserRecordStandsInForTheFiles) {
  struct TCase {
    const char* Name;
    std::size_t RecordSize;
    std::uint8_t UrlLength;
    std::uint32_t Background;  // the pixel at (0, 0)
  };
  const TCase cases[] = {
      {"valid record", kSettingsSize, 10, 0x00996633u},
      {"record one byte short: the file's", kSettingsSize - 1, 10, 0x00102030u},
      {"record with a text length byte above 250: read cut, as the file's is", kSettingsSize, 251,
       0x00996633u},
  };
  TFakeSystem system;
  system.FSystemDirectory = FDir.Path();
  SaverSettings file = test::PlainSettings();
  file.BackgroundColor = 0x00302010;  // 0x00BBGGRR
  const std::string path = MakeFile(1, file);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SaverSettings user = file;
    user.BackgroundColor = 0x00336699;
    std::vector<std::uint8_t> record(kSettingsSize);
    SerializeSettings(user, std::span<std::uint8_t, kSettingsSize>(record));
    record[SettingsOffset::AuthorUrl] = c.UrlLength;
    record.resize(c.RecordSize);
    system.FUserRecords["slidesaver"] = record;
    auto thread = Make(path);
    thread->RunFrame();
    EXPECT_EQ(FSurface.Pixels().Pixel(0, 0), c.Background);
  }
}

// A rectangle whose width or height does not fit 32 bits gives the widest
// area that does; its frames then fail (no bitmap is that large) and nothing
// reaches the surface.
TEST_F(SaverThreadTest, AreaOfAHugeRectangleDoesNotOverflow) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  auto thread =
      TSaverThread::CreateUnstarted(MakeFile(1), &FSurface, {kMin, kMin, kMax, kMax}, {1024, 768}, &FClock);
  const TRect area = thread->Origin();
  EXPECT_EQ(area.Left, kMin);
  EXPECT_EQ(area.Top, kMin);
  EXPECT_EQ(area.Right, -1);
  EXPECT_EQ(area.Bottom, -1);
  thread->RunFrame();
  EXPECT_EQ(thread->FramesFailed(), 1);
  EXPECT_TRUE(FSurface.Copies().empty());
}

TEST_F(SaverThreadTest, LongDataFilePathIsKeptWhole) {
  const std::string folder = FDir.File(std::string(90, 'd'));
  std::filesystem::create_directory(folder);
  const std::string path = MakeFile(2, test::PlainSettings(), std::string(90, 'd') + "/saver.vyr");
  ASSERT_GT(path.size(), 80u);
  auto thread = Make(path);
  EXPECT_EQ(thread->DataFilePathCopy(), path);
  thread->RunFrame();
  EXPECT_EQ(thread->FramesShown(), 1);
}

TEST_F(SaverThreadTest, MissingDataFileFailsConstruction) {
  EXPECT_THROW(Make(FDir.File("missing.vyr")), EFOpenError);
  EXPECT_THROW(
      TSaverThread::StartWithPath(FDir.File("missing.vyr"), &FSurface, {0, 0, 64, 48}, {1024, 768}, &FClock),
      EFOpenError);
}

TEST_F(SaverThreadTest, StartUsesTheDataFilePathRule) {
  TFakeSystem system;
  system.FSystemDirectory = FDir.Path();
  system.FExecutablePath = FDir.File("beach.scr");
  MakeFile(1, test::PlainSettings(), "beach.vyr");
  auto control = TSaverThread::Start(nullptr, {0, 0, 64, 48}, {1024, 768}, &FClock);
  ASSERT_TRUE(control->WaitFor(test::kTestWaitMs));
}

struct TOrderCase {
  std::int32_t Count;
  std::int32_t SequenceMode;
};

class ImageOrderTest : public SaverThreadTest, public testing::WithParamInterface<TOrderCase> {};

TEST_P(ImageOrderTest, EveryPictureOncePerRound) {
  const TOrderCase& c = GetParam();
  SaverSettings settings = test::PlainSettings();
  settings.SequenceMode = c.SequenceMode;
  const std::string path = MakeFile(c.Count, settings);
  // Several clock readings, so that the random order is seeded differently.
  for (std::int64_t seed : {0, 1, 777, 12345, 86399999}) {
    FClock.SetTimeOfDay(seed, 37);
    auto thread = Make(path);
    const std::vector<std::int32_t> order = Order(*thread, 4 * c.Count + 1);
    for (std::size_t i = 0; i < order.size(); ++i) {
      ASSERT_GE(order[i], 0);
      ASSERT_LT(order[i], c.Count);
    }
    if (c.SequenceMode == 1) {
      for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], static_cast<std::int32_t>(i % c.Count)) << "frame " << i;
      continue;
    }
    // Random: each round of Count frames shows every picture once, and no
    // picture follows itself unless it is the only one.
    for (std::size_t round = 0; round + c.Count <= order.size(); round += c.Count) {
      std::set<std::int32_t> shown(order.begin() + round, order.begin() + round + c.Count);
      EXPECT_EQ(shown.size(), static_cast<std::size_t>(c.Count)) << "seed " << seed;
    }
    for (std::size_t i = 1; i < order.size(); ++i) {
      if (c.Count > 1) {
        EXPECT_NE(order[i], order[i - 1]) << "seed " << seed << " frame " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, ImageOrderTest,
                         testing::Values(TOrderCase{1, 1}, TOrderCase{2, 1}, TOrderCase{4, 1},
                                         TOrderCase{5, 1}, TOrderCase{1, 0}, TOrderCase{2, 0},
                                         TOrderCase{4, 0}, TOrderCase{5, 7}));

// The generator is seeded from the clock before every random pick, and only then.
// Twelve frames make thirteen picks: the last interval has picked and prepared
// the thirteenth.
TEST_F(SaverThreadTest, RandomOrderReseedsBeforeEveryPick) {
  SaverSettings settings = test::PlainSettings();
  settings.SequenceMode = 0;
  auto random = Make(MakeFile(5, settings));
  Order(*random, 12);
  EXPECT_EQ(FClock.TimeOfDayReads(), 13);
  settings.SequenceMode = 1;
  auto ordered = Make(MakeFile(5, settings, "ordered.vyr"));
  Order(*ordered, 12);
  EXPECT_EQ(FClock.TimeOfDayReads(), 13);  // no more reads in directory order
}

TEST_F(SaverThreadTest, OnePictureInRandomOrderIsShownEveryFrame) {
  SaverSettings settings = test::PlainSettings();
  settings.SequenceMode = 0;
  auto thread = Make(MakeFile(1, settings));
  EXPECT_EQ(Order(*thread, 5), (std::vector<std::int32_t>{0, 0, 0, 0, 0}));
}

struct TRotationCase {
  std::vector<std::int32_t> FlagsSet;  // k of EffectFlags
  std::int32_t OtherValue;             // what the others hold
  std::vector<std::int32_t> Expected;  // effects of the first frames after the first
};

class EffectRotationTest : public SaverThreadTest, public testing::WithParamInterface<TRotationCase> {};

TEST_P(EffectRotationTest, FixedOrderOverTheEnabledEffects) {
  const TRotationCase& c = GetParam();
  SaverSettings settings = test::PlainSettings();
  settings.EffectFlags.fill(c.OtherValue);
  for (std::int32_t k : c.FlagsSet) settings.EffectFlags[static_cast<std::size_t>(k)] = 1;
  settings.SequenceMode = 0;  // never makes the effects random
  auto thread = Make(MakeFile(1, settings));
  std::vector<std::int32_t> got;
  for (std::size_t i = 0; i < c.Expected.size(); ++i) got.push_back(thread->NextEffect());
  EXPECT_EQ(got, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Rotations, EffectRotationTest,
                         testing::Values(
                             // all twelve: 0 to 11, then 0 again (the four unused flags set too)
                             TRotationCase{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                           0,
                                           {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}},
                             // only SlideDown
                             TRotationCase{{8}, 0, {6, 6, 6, 6}},
                             // WipeLeft, SlideUp, DissolveSmall
                             TRotationCase{{14, 9, 3}, 0, {0, 7, 11, 0, 7, 11}},
                             // a flag holding 2 is not set
                             TRotationCase{{14}, 2, {0, 0, 0}},
                             // nothing set
                             TRotationCase{{}, 2, {-1, -1}}));

TEST_F(SaverThreadTest, FirstFrameWithoutEffectSecondWithOne) {
  SaverSettings settings = test::PlainSettings();
  settings.EffectFlags[efSlideRight] = 1;  // effect 5
  auto thread = Make(MakeFile(2, settings));
  thread->RunFrame();
  ASSERT_EQ(FSurface.Copies().size(), 1u);
  EXPECT_EQ(FSurface.Copies()[0], (TCopy{0, 0, 64, 48, 0, 0}));
  FSurface.ClearCopies();
  thread->RunFrame();
  // 64 wide is a preview: s = 2, 33 steps, the first empty.
  std::vector<TCopy> expected;
  const TRect r{0, 0, 64, 48};
  TEffectRun run(5, r, StepSizesFor(64, r), {64, 48});
  while (!run.Done()) run.Step(0, [&](const TCopy& c) { expected.push_back(c); });
  EXPECT_EQ(FSurface.Copies(), expected);
  EXPECT_EQ(FSurface.Copies().size(), 32u);
}

TEST_F(SaverThreadTest, NoEffectFlagCopiesEveryFrameAtOnce) {
  auto thread = Make(MakeFile(3));
  for (int i = 0; i < 4; ++i) thread->RunFrame();
  ASSERT_EQ(FSurface.Copies().size(), 4u);
  for (const TCopy& c : FSurface.Copies()) EXPECT_EQ(c, (TCopy{0, 0, 64, 48, 0, 0}));
}

struct TIntervalCase {
  std::int32_t IntervalSeconds;
  std::int64_t ExpectedSleepMs;
};

class IntervalTest : public SaverThreadTest, public testing::WithParamInterface<TIntervalCase> {};

TEST_P(IntervalTest, SleepsTheIntervalAfterTheFrame) {
  SaverSettings settings = test::PlainSettings();
  settings.IntervalSeconds = GetParam().IntervalSeconds;
  auto thread = Make(MakeFile(2, settings));
  thread->RunFrame();
  const std::vector<std::int64_t> sleeps = FClock.Sleeps();
  const std::int64_t total =
      std::accumulate(sleeps.begin(), sleeps.end(), std::int64_t{0},
                      [](std::int64_t a, std::int64_t b) { return a + std::max<std::int64_t>(b, 0); });
  EXPECT_EQ(total, GetParam().ExpectedSleepMs);
}

INSTANTIATE_TEST_SUITE_P(Intervals, IntervalTest,
                         testing::Values(TIntervalCase{0, 0}, TIntervalCase{3, 3000},
                                         TIntervalCase{-5, 0} /* below 0 counts as 0 */,
                                         TIntervalCase{-2147483647 - 1, 0}));

TEST_F(SaverThreadTest, AddUpdateRectOnlyWidens) {
  auto thread = Make(MakeFile(1), {1024, 768});
  TSaverControl& control = thread->Control();
  control.AddUpdateRect({10, 10, 20, 20});
  TRect u = control.UpdateRect();
  EXPECT_EQ(u.Left, 0);
  EXPECT_EQ(u.Top, 0);
  EXPECT_EQ(u.Right, 1024);
  EXPECT_EQ(u.Bottom, 768);
  control.AddUpdateRect({-10, 5, 50, 2000});
  u = control.UpdateRect();
  EXPECT_EQ(u.Left, -10);
  EXPECT_EQ(u.Top, 0);
  EXPECT_EQ(u.Right, 1024);
  EXPECT_EQ(u.Bottom, 2000);
}

TEST_F(SaverThreadTest, NoPictureFillsTheBackgroundOnceAndIdles) {
  SaverSettings settings = test::PlainSettings();
  settings.BackgroundColor = 0x00336699;  // 0x00BBGGRR
  auto thread = Make(MakeFile(0, settings));
  for (int i = 0; i < 3; ++i) thread->RunFrame();
  ASSERT_EQ(FSurface.Copies().size(), 1u);
  EXPECT_EQ(FSurface.Pixels().Pixel(0, 0), 0x00996633u);
  EXPECT_EQ(FSurface.Pixels().Pixel(63, 47), 0x00996633u);
  // Each idle frame sleeps a long slice, never 0.
  for (std::int64_t ms : FClock.Sleeps()) EXPECT_GE(ms, 1000);
}

// Frames that fail keep the previous picture and go on with the next one.
TEST_F(SaverThreadTest, FailedFrameKeepsThePreviousPicture) {
  SaverSettings settings = test::PlainSettings();
  settings.IntervalSeconds = 2;
  const std::vector<std::uint8_t> good0 = test::EncodeBmp24(test::MakeFlat(8, 6, 255, 0, 0));
  const std::vector<std::uint8_t> good2 = test::EncodeBmp24(test::MakeFlat(8, 6, 0, 0, 255));
  std::vector<std::uint8_t> bad = good0;
  bad.resize(30);  // header cut short
  const std::string path = FDir.File("saver.vyr");
  test::WriteDataFile(path, settings, {{"a.bmp", good0}, {"b.bmp", bad}, {"c.bmp", good2}});
  auto thread = Make(path, {64, 48});
  thread->RunFrame();
  EXPECT_EQ(FSurface.Pixels().Pixel(32, 24), 0x00FF0000u);
  FClock.ClearSleeps();
  thread->RunFrame();  // picture 1 fails
  EXPECT_EQ(thread->ImageIndex(), 1);
  EXPECT_EQ(thread->FramesFailed(), 1);
  EXPECT_EQ(FSurface.Copies().size(), 1u);
  EXPECT_EQ(FSurface.Pixels().Pixel(32, 24), 0x00FF0000u);
  // Straight on to the next picture, without the interval.
  EXPECT_TRUE(FClock.Sleeps().empty());
  thread->RunFrame();
  EXPECT_EQ(thread->ImageIndex(), 2);
  EXPECT_EQ(FSurface.Pixels().Pixel(32, 24), 0x000000FFu);
}

TEST_F(SaverThreadTest, EveryPictureFailingWaitsBetweenRounds) {
  SaverSettings settings = test::PlainSettings();
  settings.IntervalSeconds = 0;
  const std::string path = FDir.File("saver.vyr");
  const std::vector<std::uint8_t> garbage(100, 0xAB);
  test::WriteDataFile(path, settings, {{"a.bmp", garbage}, {"b.jpg", garbage}, {"c.gif", garbage}});
  auto thread = Make(path);
  for (int i = 0; i < 9; ++i) thread->RunFrame();
  EXPECT_EQ(thread->FramesFailed(), 9);
  EXPECT_TRUE(FSurface.Copies().empty());
  // One wait per round of three, never shorter than a second.
  EXPECT_EQ(FClock.Sleeps(), (std::vector<std::int64_t>{1000, 1000, 1000}));
}

// The next picture is read and composed at the start of the interval: what the
// data file holds after that does not change the frame that the interval's end
// brings in, and no wait comes between the interval and that frame's effect.
TEST_F(SaverThreadTest, NextFrameIsPreparedDuringTheInterval) {
  SaverSettings settings = test::PlainSettings();
  settings.IntervalSeconds = 3;
  settings.EffectFlags[efWipeLeft] = 1;
  const std::string path = FDir.File("saver.vyr");
  const std::vector<std::uint8_t> red = test::EncodeBmp24(test::MakeFlat(8, 6, 255, 0, 0));
  const std::vector<std::uint8_t> blue = test::EncodeBmp24(test::MakeFlat(8, 6, 0, 0, 255));
  test::WriteDataFile(path, settings, {{"a.bmp", red}, {"b.bmp", blue}});
  auto thread = Make(path, {64, 48});
  thread->RunFrame();
  EXPECT_EQ(FSurface.Pixels().Pixel(32, 24), 0x00FF0000u);
  EXPECT_EQ(FClock.Sleeps(), (std::vector<std::int64_t>{3000}));
  // Picture 1 is prepared; its payload in the file now reads as garbage.
  std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  const std::size_t at = static_cast<std::size_t>(EntryOffset(1)) + 4;  // PayloadOffset of picture 1
  const std::size_t offset =
      bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::size_t{bytes[at + 3]} << 24;
  std::fill(bytes.begin() + offset, bytes.begin() + offset + 30, std::uint8_t{0xAB});
  WriteWholeFile(path, bytes);
  FClock.ClearSleeps();
  const std::int64_t before = FClock.NowUs();
  thread->RunFrame();
  EXPECT_EQ(thread->ImageIndex(), 1);
  EXPECT_EQ(thread->FramesShown(), 2);
  EXPECT_EQ(FSurface.Pixels().Pixel(32, 24), 0x000000FFu);
  // The effect's 2 ms pauses and then the interval, nothing before the effect.
  const std::vector<std::int64_t> sleeps = FClock.Sleeps();
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.front(), 2);
  EXPECT_EQ(sleeps.back(), 3000);
  EXPECT_EQ(FClock.NowUs() - before, (64 / 2 + 1) * 2000 + 3000000);
  // The frame after it reads picture 0 afresh: intact, so it shows.
  thread->RunFrame();
  EXPECT_EQ(FSurface.Pixels().Pixel(32, 24), 0x00FF0000u);
}

// Driven step by step on the owner's own time: the interval counts from the
// end of the bring-in, so the time the next frame's preparation takes at its
// start comes off the wait; the next frame's effect then starts at once, one
// step per copy and one per pause, the pauses counted from its first step.
TEST_F(SaverThreadTest, StepsOfAFrameOnTheOwnersTime) {
  SaverSettings settings = test::PlainSettings();
  settings.IntervalSeconds = 3;
  settings.EffectFlags[efWipeLeft] = 1;
  auto thread = Make(MakeFile(2, settings), {64, 48});
  struct TExpected {
    std::int64_t NowMs;
    std::size_t Copies;  // on the surface after the step
    TFrameStep Step;
  };
  const TExpected first[] = {
      {1000, 1, {0, false}},                // the first picture, at once
      {1001, 1, {0, false}},                // held; the next one prepared
      {1400, 1, {3000 - 399, true}},        // what is left of the interval
      {4010, 1, {0, false}},                // the effect begun: nothing copied yet
      {4020, 1, {0, false}},                // step 0 copies nothing
      {4020, 1, {2, false}},                // its pause, from the effect's start
      {4025, 2, {0, false}},                // step 1, 3 ms late
      {4025, 2, {4020 + 4 - 4025, false}},  // due already: no wait
  };
  for (const TExpected& e : first) {
    const TFrameStep step = thread->DrawFrame(e.NowMs);
    EXPECT_EQ(step.DelayMs, e.Step.DelayMs) << "at " << e.NowMs;
    EXPECT_EQ(step.FrameEnds, e.Step.FrameEnds) << "at " << e.NowMs;
    EXPECT_EQ(FSurface.Copies().size(), e.Copies) << "at " << e.NowMs;
  }
  EXPECT_EQ(thread->FramesShown(), 1);
  // The rest of the effect, the owner on time: one copy per step, each pause
  // ending when the next step is due.
  std::int64_t now = 4025;
  for (std::int32_t v = 2; v <= 32; ++v) {
    EXPECT_EQ(thread->DrawFrame(now).DelayMs, 0) << v;
    EXPECT_EQ(FSurface.Copies().size(), static_cast<std::size_t>(v + 1)) << v;
    const TFrameStep pause = thread->DrawFrame(now);
    EXPECT_FALSE(pause.FrameEnds) << v;
    EXPECT_EQ(now + pause.DelayMs, 4020 + (v + 1) * 2) << v;
    now += std::max<std::int64_t>(pause.DelayMs, 0);
  }
  EXPECT_EQ(now, 4020 + 33 * 2);
  EXPECT_EQ(thread->DrawFrame(now).DelayMs, 0);  // held
  EXPECT_EQ(thread->DrawFrame(now + 14).DelayMs, 3000 - 14);
  EXPECT_EQ(thread->FramesShown(), 2);
}

// A stop that comes while the next frame is being prepared: nothing more reaches
// the surface, the interval is not slept, and the frame loop ends.
TEST_F(SaverThreadTest, StopDuringPreparationEndsAtOnce) {
  // Requests the stop from inside the picture pick of the frame being prepared.
  class TStoppingClock : public TManualClock {
   public:
    std::int64_t TimeOfDayMs() override {
      if (++FPicks == 2 && FControl) FControl->Terminate();
      return TManualClock::TimeOfDayMs();
    }
    TSaverControl* FControl = nullptr;
    int FPicks = 0;
  };
  SaverSettings settings = test::PlainSettings();
  settings.SequenceMode = 0;  // random: every pick reads the time of day
  settings.IntervalSeconds = 5;
  TStoppingClock clock;
  auto thread =
      TSaverThread::CreateUnstarted(MakeFile(3, settings), &FSurface, {0, 0, 64, 48}, {1024, 768}, &clock);
  clock.FControl = &thread->Control();
  thread->Execute();
  EXPECT_EQ(clock.FPicks, 2);
  EXPECT_EQ(FSurface.Copies().size(), 1u);
  EXPECT_EQ(thread->FramesShown(), 1);
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(SaverThreadTest, CountBeyondTheDirectoryFailsConstruction) {
  const std::string path = MakeFile(2);
  std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  bytes[kCountsOffset] = 100;  // ImageCount 100 in a file of two entries
  WriteWholeFile(path, bytes);
  EXPECT_THROW(Make(path), EReadError);
}

TEST_F(SaverThreadTest, PayloadOutsideTheFileFailsTheFrame) {
  const std::string path = MakeFile(3);
  std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  Patch32(bytes, static_cast<std::size_t>(EntryOffset(1)) + 4, 0x7FFFFFF0);  // PayloadOffset of picture 1
  WriteWholeFile(path, bytes);
  auto thread = Make(path);
  std::vector<std::int32_t> shown;
  for (int i = 0; i < 6; ++i) {
    const std::int64_t before = thread->FramesShown();
    thread->RunFrame();
    if (thread->FramesShown() > before) shown.push_back(thread->ImageIndex());
  }
  EXPECT_EQ(shown, (std::vector<std::int32_t>{0, 2, 0, 2}));
  EXPECT_EQ(thread->FramesFailed(), 2);
}

// ---------------------------------------------------------------- threads

TEST_F(SaverThreadTest, ThreadWithoutCanvasEndsAtOnce) {
  auto control = TSaverThread::StartWithPath(MakeFile(2), nullptr, {0, 0, 64, 48}, {1024, 768}, &FClock);
  EXPECT_TRUE(control->WaitFor(test::kTestWaitMs));
  EXPECT_TRUE(FClock.Sleeps().empty());
}

// Stops the thread from inside its own copy number `stopAt`.
class TStoppingSurface : public ISurface {
 public:
  explicit TStoppingSurface(std::int64_t stopAt) : FStopAt(stopAt) {}
  void CopyRect(const TBitmap32&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t) override {
    if (++FCopies == FStopAt) FControl.load()->Terminate();
  }
  std::atomic<TSaverControl*> FControl{nullptr};
  std::atomic<std::int64_t> FCopies{0};
  std::int64_t FStopAt;
};

TEST_F(SaverThreadTest, StopDuringAnEffectCopiesTheRestWithoutPauses) {
  SaverSettings settings = test::PlainSettings();
  settings.IntervalSeconds = 1000;
  settings.EffectFlags[efWipeLeft] = 1;
  TStoppingSurface surface(1 + 5);  // the fifth copy of the second frame
  auto thread =
      TSaverThread::CreateUnstarted(MakeFile(2, settings), &surface, {0, 0, 64, 48}, {1024, 768}, &FClock);
  surface.FControl = &thread->Control();
  thread->Execute();
  // 64 wide is a preview: s = 2, 33 steps, the first empty; all 32 copies came.
  EXPECT_EQ(surface.FCopies.load(), 1 + 32);
  // The interval, FPause, then the pauses after steps 0 to 4; none after the stop.
  EXPECT_EQ(FClock.Sleeps(), (std::vector<std::int64_t>{1000000, 5, 2, 2, 2, 2, 2}));
}

class TCountingSurface : public ISurface {
 public:
  void CopyRect(const TBitmap32&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t) override {
    ++FCopies;
  }
  std::atomic<std::int64_t> FCopies{0};
};

// Polls (bounded) until `done` holds.
template <typename TDone>
bool Eventually(TDone done) {
  for (std::int64_t waited = 0; waited < test::kTestWaitMs; ++waited) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// On the real clock: the first frame is on the surface long before its
// interval of 1000 s ends, and the stop ends that interval and the thread.
TEST_F(SaverThreadTest, StopDuringTheIntervalEndsTheThread) {
  SaverSettings settings = test::PlainSettings();
  settings.IntervalSeconds = 1000;
  static_assert(test::kTestWaitMs < 1000 * 1000);
  TCountingSurface surface;
  auto control = TSaverThread::StartWithPath(MakeFile(2, settings), &surface, {0, 0, 64, 48}, {1024, 768});
  ASSERT_TRUE(Eventually([&] { return surface.FCopies.load() == 1; }));
  EXPECT_FALSE(control->WaitFor(0));
  control->Terminate();
  ASSERT_TRUE(control->WaitFor(test::kTestWaitMs));
  // One frame, one copy, no frame after the stop.
  EXPECT_EQ(surface.FCopies.load(), 1);
  // The control block outlives the thread.
  control->AddUpdateRect({0, 0, 10, 10});
  EXPECT_TRUE(control->Terminated());
}

TEST_F(SaverThreadTest, ReleasedSurfaceIsNeverTouchedAgain) {
  SaverSettings settings = test::PlainSettings();
  settings.EffectFlags.fill(1);
  TCountingSurface surface;
  auto control =
      TSaverThread::StartWithPath(MakeFile(3, settings), &surface, {0, 0, 64, 48}, {1024, 768}, &FClock);
  ASSERT_TRUE(Eventually([&] { return surface.FCopies.load() > 100; }));
  control->ReleaseSurface();
  const std::int64_t copiesAtRelease = surface.FCopies.load();
  // The thread goes on composing frames; none reaches the surface.
  const std::size_t sleepsAtRelease = FClock.Sleeps().size();
  ASSERT_TRUE(Eventually([&] { return FClock.Sleeps().size() > sleepsAtRelease + 200; }));
  control->Terminate();
  ASSERT_TRUE(control->WaitFor(test::kTestWaitMs));
  EXPECT_EQ(surface.FCopies.load(), copiesAtRelease);
}

// Many threads on the real clock, stopped at different points of their frames
// (in an effect's pauses, in the interval, while composing): each one ends
// after its stop within the test's wait, which is far shorter than the
// interval, so no sleep outlasts the request. The surface goes out of scope
// right after WaitFor: the sanitizers see any touch after that.
TEST_F(SaverThreadTest, ManyStartsAndStopsOnTheRealClock) {
  SaverSettings settings = test::PlainSettings();
  settings.EffectFlags.fill(1);
  settings.IntervalSeconds = 3600;
  static_assert(test::kTestWaitMs < 3600 * 1000);
  settings.SequenceMode = 0;
  const std::string path = MakeFile(3, settings);
  for (int i = 0; i < 40; ++i) {
    TCountingSurface surface;
    auto control = TSaverThread::StartWithPath(path, &surface, {0, 0, 160, 120}, {1024, 768});
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
    control->Terminate();
    ASSERT_TRUE(control->WaitFor(test::kTestWaitMs)) << "run " << i;
  }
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
