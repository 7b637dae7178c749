/*
 * Exercises TMPEGPlayer against a fake decoder library, loader and timer, so that an end of
 * playback, an error code or a timer tick happens exactly when a test asks for it. The fixture
 * gives each test a new player and can walk it into a named state through its public calls. Tests
 * then compare the player's state, the raised error and the log of calls the fake received. The
 * fake library is shared through FakeLibrary(), so it is reset before each test, and a planned
 * result or error has to be set before the call it is meant for.
 */
#include "sound/MPEGPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/support/FakeMpegLibrary.h"

namespace sv {
namespace {

using testing::FakeLibrary;
using testing::TFakeLibraryState;
using testing::TFakeLoader;
using testing::TFakeTimer;
using testing::TFakeTimerFactory;

// Runs the call and returns the TMPEGError it threw, or nullopt if it threw nothing. An exception
// of another type passes through and fails the test.
template <typename TCall>
std::optional<TMPEGError> Raised(TCall call) {
  try {
    call();
  } catch (const TMPEGError& error) {
    return error;
  }
  return std::nullopt;
}

// StateName uses these values as indexes, so a new state needs its text at the same place there.
enum TState { sUnloaded, sLoaded, sOpen, sPlaying, sPaused, sEnded };

const char* StateName(TState state) {
  static const char* names[] = {"Unloaded", "Loaded", "Open", "Playing", "Paused", "Ended"};
  return names[state];
}

class MPEGPlayerTest : public ::testing::Test {
 protected:
  // The fake's state outlives the player; without the reset, calls and planned errors of one test
  // would show up in the next.
  void SetUp() override { FakeLibrary().Reset(); }
  void TearDown() override {
    // The player's destructor leaves a loaded library in the process, so it is unloaded here. A
    // TMPEGError raised on the way is dropped, since the test has already made its checks.
    if (Player.Loaded()) static_cast<void>(Raised([&] { Player.UnloadDLL(); }));
  }

  // The timer settings come before LoadDLL because the timer takes its interval from them at that
  // moment.
  void Load() {
    Player.SetUseTimer(true);
    Player.SetTimerFreq(500);
    Player.LoadDLL();
  }
  // To be used only after a successful LoadDLL, which is what creates the timer.
  TFakeTimer& Timer() { return *Timers.Last; }

  // Drives the player into a state of its state table, the way an owner would.
  void Enter(TState state) {
    // The states lie on one path, and each return stops at the state asked for; paused and ended
    // both branch off from playing.
    if (state == sUnloaded) return;
    Load();
    if (state == sLoaded) return;
    Player.SetStreamName("song.mp3");
    Player.Open();
    if (state == sOpen) return;
    Player.Play();
    if (state == sPaused) Player.Pause(true);
    // Both steps are needed: the signal raises the end flag, and the tick makes the player notice
    // it and stop playing.
    if (state == sEnded) {
      FakeLibrary().SignalEnd();
      Timer().Fire();
    }
  }

  // Derives the state from the public getters alone. An open player that is not playing is either
  // fresh or finished: after Open the count is 1 and the flag is clear, which gives sOpen, while
  // after one start and its end the count is 2, which gives sEnded even if the flag has been
  // cleared.
  TState State() const {
    if (!Player.Loaded()) return sUnloaded;
    if (!Player.Opened()) return sLoaded;
    if (!Player.Playing()) return Player.Ended() || Player.PlayedXTimes() > 1 ? sEnded : sOpen;
    return Player.Paused() ? sPaused : sPlaying;
  }

  // mark is the size of the call log taken before the step under test, so the calls made while
  // entering a state are left out.
  std::vector<std::string> CallsSince(std::size_t mark) const {
    const auto& calls = FakeLibrary().Calls;
    return {calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end()};
  }

  // Player keeps references to the loader and the timer factory, so both are declared before it
  // and destroyed after it.
  TFakeLoader Loader;
  TFakeTimerFactory Timers;
  TMPEGPlayer Player{Loader, Timers};
};

// The stored priority of 0 reads back as Normal and the stored device of 0 as wavemapper.
// Constructing a player must not load anything, hence the empty list of paths.
TEST_F(MPEGPlayerTest, NewPlayerHasEveryFieldCleared) {
  EXPECT_FALSE(Player.Loaded());
  EXPECT_EQ(Player.PlayerPriority(), TPlayPriority::Normal);
  EXPECT_EQ(Player.OutputDevice(), TOutputDevice::wavemapper);
  EXPECT_FALSE(Player.UseTimer());
  EXPECT_EQ(Player.TimerFreq(), 0);
  EXPECT_FALSE(Player.AutoPlay());
  EXPECT_EQ(Player.PlayedXTimes(), 0);
  EXPECT_EQ(Player.Timer(), nullptr);
  EXPECT_EQ(Loader.Paths.size(), 0u);
}

// The library's code is the index into the table, so the texts are compared position by position;
// a swapped pair would put the wrong message on an error.
TEST(MPEGErrorTexts, EveryCodeHasItsText) {
  const char* expected[] = {
      "MPEG library not loaded", "Internal decoder error",       "Incorrect mode",
      "Input stream error",      "Input stream is non-seekable", "Output device failure"};
  for (std::size_t code = 0; code < ErrorTexts.size(); ++code) {
    EXPECT_STREQ(ErrorTexts[code], expected[code]);
    EXPECT_LE(std::string(ErrorTexts[code]).size(), 50u);
  }
}

// PathToDLL is what the owner writes, and Loaded is the complete name that must reach the loader.
struct TPathCase {
  const char* PathToDLL;
  const char* Loaded;
};

class MPEGPlayerPathTest : public MPEGPlayerTest, public ::testing::WithParamInterface<TPathCase> {};

TEST_P(MPEGPlayerPathTest, LoadsMpegdllFromThePath) {
  Player.SetPathToDLL(GetParam().PathToDLL);
  Player.LoadDLL();
  ASSERT_EQ(Loader.Paths.size(), 1u);
  EXPECT_EQ(Loader.Paths[0], GetParam().Loaded);
  EXPECT_EQ(Player.LibraryPath(), GetParam().Loaded);
}

// The four forms cover the separator rule: one is added after a plain directory, none is doubled
// after a trailing backslash, and none is added after a drive colon or to an empty path.
INSTANTIATE_TEST_SUITE_P(
    PathForms, MPEGPlayerPathTest,
    ::testing::Values(TPathCase{"C:\\Windows\\System", "C:\\Windows\\System\\mpegdll.dll"},
                      TPathCase{"C:\\Windows\\System\\", "C:\\Windows\\System\\mpegdll.dll"},
                      TPathCase{"C:", "C:mpegdll.dll"}, TPathCase{"", "mpegdll.dll"}));

// This failure has its own text but shares code 0 with "MPEG library not loaded", so the text is
// what tells them apart. It is raised before a timer is created.
TEST_F(MPEGPlayerTest, LibraryThatCannotBeLoaded) {
  Loader.Fail = true;
  auto error = Raised([&] { Player.LoadDLL(); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "Can't load MPEG library");
  EXPECT_EQ(error->ErrorCode, 0);
  EXPECT_FALSE(Player.Loaded());
  EXPECT_EQ(Timers.Created, 0);
}

class MPEGPlayerMissingEntryTest : public MPEGPlayerTest,
                                   public ::testing::WithParamInterface<std::string> {};

// One load and one release show that the library was obtained and then given back. The init count
// of 0 shows that all the entry points are checked before any of them is called.
TEST_P(MPEGPlayerMissingEntryTest, AnyMissingEntryPointReleasesTheLibrary) {
  Loader.Missing = {GetParam()};
  auto error = Raised([&] { Player.LoadDLL(); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "MPEG library not loaded");
  EXPECT_EQ(error->ErrorCode, 0);
  EXPECT_FALSE(Player.Loaded());
  EXPECT_EQ(Loader.Loaded, 1);
  EXPECT_EQ(Loader.Released, 1);
  EXPECT_EQ(FakeLibrary().Count("init"), 0);
  // Every later operation sees no library.
  auto later = Raised([&] { Player.Open(); });
  ASSERT_TRUE(later);
  EXPECT_EQ(later->ErrorCode, 0);
}

// The names come from the fake's own list, so an entry point added there is tested without a
// change here.
INSTANTIATE_TEST_SUITE_P(EachEntryPoint, MPEGPlayerMissingEntryTest,
                         ::testing::ValuesIn(testing::EntryPointNames()));

// Loading prepares the timer with the 500 set by Load but leaves it disabled; it is started only
// with playback.
TEST_F(MPEGPlayerTest, BindsAllNineteenAndInitialises) {
  Load();
  EXPECT_TRUE(Player.Loaded());
  EXPECT_EQ(FakeLibrary().Count("init"), 1);
  ASSERT_NE(Player.Timer(), nullptr);
  EXPECT_EQ(Player.Timer()->Interval(), 500u);
  EXPECT_FALSE(Player.Timer()->Enabled());
  EXPECT_EQ(Player.Length(), 0);
}

// A result of 0 from init means failure. The code 1 has to be read while LastError is still bound,
// otherwise the error raised would carry 0.
TEST_F(MPEGPlayerTest, InitFailingRaisesTheLibrarysCode) {
  FakeLibrary().InitResult = 0;
  FakeLibrary().ErrorAfter["init"] = 1;
  auto error = Raised([&] { Player.LoadDLL(); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "Internal decoder error");
  EXPECT_EQ(error->ErrorCode, 1);
  EXPECT_EQ(Player.LastErrorCode(), 1);
  EXPECT_FALSE(Player.Loaded());
  EXPECT_EQ(Loader.Released, 1);
  EXPECT_EQ(Timers.Created, 0);
}

// Name labels the case in the test's name and in the failure message; Call is the operation run on
// the unloaded player.
struct TOperationCase {
  const char* Name;
  std::function<void(TMPEGPlayer&)> Call;
};

class MPEGPlayerUnloadedTest : public MPEGPlayerTest, public ::testing::WithParamInterface<TOperationCase> {};

// The check for a library must come before anything else in each operation, so the fake's log has
// to stay empty.
TEST_P(MPEGPlayerUnloadedTest, RaisesLibraryNotLoaded) {
  auto error = Raised([&] { GetParam().Call(Player); });
  ASSERT_TRUE(error) << GetParam().Name;
  EXPECT_STREQ(error->what(), "MPEG library not loaded");
  EXPECT_EQ(error->ErrorCode, 0);
  EXPECT_TRUE(FakeLibrary().Calls.empty());
}

// Pause(false) is listed beside Pause(true) because on a loaded player that is not playing it is
// accepted without an error; without a library it must raise like the others.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, MPEGPlayerUnloadedTest,
    ::testing::Values(TOperationCase{"UnloadDLL", [](TMPEGPlayer& p) { p.UnloadDLL(); }},
                      TOperationCase{"Open", [](TMPEGPlayer& p) { p.Open(); }},
                      TOperationCase{"Play", [](TMPEGPlayer& p) { p.Play(); }},
                      TOperationCase{"PauseTrue", [](TMPEGPlayer& p) { p.Pause(true); }},
                      TOperationCase{"PauseFalse", [](TMPEGPlayer& p) { p.Pause(false); }},
                      TOperationCase{"Restart", [](TMPEGPlayer& p) { p.Restart(); }},
                      TOperationCase{"Close", [](TMPEGPlayer& p) { p.Close(); }},
                      TOperationCase{"GetPosition", [](TMPEGPlayer& p) { p.GetPosition(); }},
                      TOperationCase{"GetStreamLength", [](TMPEGPlayer& p) { p.GetStreamLength(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TPriorityCase {
  TPlayPriority Priority;
  std::int32_t Value;
};

class MPEGPlayerPriorityTest : public MPEGPlayerTest, public ::testing::WithParamInterface<TPriorityCase> {};

// The priority has two ways to the library. Set before loading, it is stored and handed over by
// Play; set while loaded, it is passed on at once. The getter is checked as well, since it
// searches the value table backwards.
TEST_P(MPEGPlayerPriorityTest, MapsToTheThreadPriorityValue) {
  Player.SetPlayerPriority(GetParam().Priority);
  EXPECT_EQ(Player.PlayerPriority(), GetParam().Priority);
  EXPECT_EQ(FakeLibrary().Count("SetPriority"), 0);  // no library yet: only stored
  Load();
  Player.SetStreamName("a.mp3");
  Player.Open();
  Player.Play();
  EXPECT_EQ(FakeLibrary().Priority, GetParam().Value);
  // Written while loaded, it reaches the library at once.
  Player.SetPlayerPriority(TPlayPriority::Normal);
  EXPECT_EQ(FakeLibrary().Priority, 0);
  Player.SetPlayerPriority(GetParam().Priority);
  EXPECT_EQ(FakeLibrary().Priority, GetParam().Value);
}

// One row for each member of the enum, because the values are not evenly spaced: Idle is -15 while
// its neighbour Lowest is -2.
INSTANTIATE_TEST_SUITE_P(
    AllSeven, MPEGPlayerPriorityTest,
    ::testing::Values(TPriorityCase{TPlayPriority::Idle, -15}, TPriorityCase{TPlayPriority::Lowest, -2},
                      TPriorityCase{TPlayPriority::BelowNormal, -1}, TPriorityCase{TPlayPriority::Normal, 0},
                      TPriorityCase{TPlayPriority::AboveNormal, 1}, TPriorityCase{TPlayPriority::Highest, 2},
                      TPriorityCase{TPlayPriority::TimeCritical, 15}));

// ErrorAfter plants the code that the fake reports after the named call. No stream is open here,
// so the error comes from the property write itself.
TEST_F(MPEGPlayerTest, PriorityErrorFromTheLibraryIsRaised) {
  Load();
  FakeLibrary().ErrorAfter["SetPriority"] = 2;
  auto error = Raised([&] { Player.SetPlayerPriority(TPlayPriority::Highest); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode, 2);
}

// The interval is 0 although the frequency is 500, because UseTimer is false when the library is
// loaded. Firing a timer that was never enabled reaches no handler, so neither the position nor
// the end is reported.
TEST_F(MPEGPlayerTest, UseTimerFalseNeverEnablesTheTimer) {
  Player.SetTimerFreq(500);
  Player.SetUseTimer(false);
  Player.LoadDLL();
  EXPECT_EQ(Timer().Interval(), 0u);
  int updates = 0;
  int ends = 0;
  Player.OnPosUpdate = [&](std::int32_t, std::int32_t) { ++updates; };
  Player.OnPlayEnd = [&](TMPEGPlayer&) { ++ends; };
  Player.SetStreamName("a.mp3");
  Player.Open();
  Player.Play();
  FakeLibrary().SignalEnd();
  Timer().Fire();
  EXPECT_EQ(Timer().EnableCount, 0);
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(Player.Playing());  // the end is never noticed
}

// Only zero touches the flag: the first write clears it, while the later 250 leaves the true
// written before it alone.
TEST_F(MPEGPlayerTest, TimerFreqZeroClearsUseTimer) {
  Player.SetUseTimer(true);
  Player.SetTimerFreq(0);
  EXPECT_FALSE(Player.UseTimer());
  Player.SetUseTimer(true);
  Player.SetTimerFreq(250);
  EXPECT_TRUE(Player.UseTimer());
}

// LoadDLL copies the frequency into the timer, so the 100 written afterwards changes the property
// only, and the timer stays at 500.
TEST_F(MPEGPlayerTest, TimerFreqWrittenLaterKeepsTheTimersInterval) {
  Load();
  Player.SetTimerFreq(100);
  EXPECT_EQ(Timer().Interval(), 500u);
}

// Written is what the owner asks for, Read what the getter then answers, and Device the number
// that the library receives.
struct TDeviceCase {
  const char* OutFilename;
  TOutputDevice Written;
  TOutputDevice Read;
  std::int32_t Device;
};

class MPEGPlayerDeviceTest : public MPEGPlayerTest, public ::testing::WithParamInterface<TDeviceCase> {};

// The file name is written first because SetOutputDevice looks at it. The name is handed to the
// library whichever device is chosen, so it is compared in the wavemapper rows too.
TEST_P(MPEGPlayerDeviceTest, OutputDeviceWriteRule) {
  Player.SetOutFilename(GetParam().OutFilename);
  Player.SetOutputDevice(GetParam().Written);
  EXPECT_EQ(Player.OutputDevice(), GetParam().Read);
  Load();
  Player.SetStreamName("a.mp3");
  Player.Open();
  Player.Play();
  EXPECT_EQ(FakeLibrary().Device, GetParam().Device);
  EXPECT_EQ(FakeLibrary().DeviceName, GetParam().OutFilename);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, MPEGPlayerDeviceTest,
    ::testing::Values(TDeviceCase{"", TOutputDevice::pcmfile, TOutputDevice::wavemapper, 0},
                      TDeviceCase{"out.wav", TOutputDevice::pcmfile, TOutputDevice::pcmfile, 2},
                      TDeviceCase{"out.wav", TOutputDevice::wavemapper, TOutputDevice::wavemapper, 0},
                      TDeviceCase{"", TOutputDevice::wavemapper, TOutputDevice::wavemapper, 0}));

// The name is looked at only when the device is written. With the order reversed the request for
// pcmfile has already fallen back, and a later name does not bring it back.
TEST_F(MPEGPlayerTest, NameWrittenAfterPcmfileDoesNotSwitchTheDevice) {
  Player.SetOutputDevice(TOutputDevice::pcmfile);
  Player.SetOutFilename("late.wav");
  EXPECT_EQ(Player.OutputDevice(), TOutputDevice::wavemapper);
}

// In file mode the name is all that is handed over; the callbacks and the user pointer are null.
// The length is read once during Open, so the fake's value has to be set before it.
TEST_F(MPEGPlayerTest, FileModeOpenHandsTheNameOver) {
  Load();
  FakeLibrary().Length = 61234;
  Player.SetStreamName("C:\\Windows\\System\\vyrcurrf.mp3");
  Player.Open();
  EXPECT_EQ(FakeLibrary().OpenedName, "C:\\Windows\\System\\vyrcurrf.mp3");
  EXPECT_EQ(FakeLibrary().OpenedFromStream, 0);
  EXPECT_EQ(FakeLibrary().OpenProc, nullptr);
  EXPECT_EQ(FakeLibrary().OpenUser, nullptr);
  EXPECT_TRUE(Player.Opened());
  EXPECT_EQ(Player.PlayedXTimes(), 1);
  EXPECT_EQ(Player.Length(), 61234);
}

// The code 254 is the player's own and lies outside the library's range of 0 to 5. The empty name
// is caught before the library is called.
TEST_F(MPEGPlayerTest, FileModeWithoutNameRaises254) {
  Load();
  auto error = Raised([&] { Player.Open(); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "Can't play non-specified stream");
  EXPECT_EQ(error->ErrorCode, 254);
  EXPECT_FALSE(Player.Opened());
  EXPECT_EQ(FakeLibrary().Count("Open"), 0);
}

// A stream name of 512 characters leaves no room for the terminator and is refused with 3 before
// the library sees it, while 511 fits exactly. The output name of 260 characters gets past Open
// and is refused only by Play, with 5.
TEST_F(MPEGPlayerTest, NamesBeyondTheirBuffersAreRefused) {
  Load();
  Player.SetStreamName(std::string(TMPEGPlayer::kStreamNameBuffer, 'a'));
  auto open = Raised([&] { Player.Open(); });
  ASSERT_TRUE(open);
  EXPECT_EQ(open->ErrorCode, 3);
  EXPECT_EQ(FakeLibrary().Count("Open"), 0);
  Player.SetStreamName(std::string(TMPEGPlayer::kStreamNameBuffer - 1, 'a'));
  Player.SetOutFilename(std::string(TMPEGPlayer::kOutFilenameBuffer, 'b'));
  Player.SetOutputDevice(TOutputDevice::pcmfile);
  Player.Open();
  auto play = Raised([&] { Player.Play(); });
  ASSERT_TRUE(play);
  EXPECT_EQ(play->ErrorCode, 5);
  EXPECT_FALSE(Player.Playing());
}

struct TOpenErrorCase {
  std::int32_t Code;
  const char* Text;
};

class MPEGPlayerOpenErrorTest : public MPEGPlayerTest,
                                public ::testing::WithParamInterface<TOpenErrorCase> {};

// The opened flag and the count are set only after the error check, so a failed Open leaves the
// player loaded, closed and with a count of 0.
TEST_P(MPEGPlayerOpenErrorTest, LibraryCodeLeavesThePlayerClosed) {
  Load();
  FakeLibrary().ErrorAfter["Open"] = GetParam().Code;
  Player.SetStreamName("noise.mp3");
  auto error = Raised([&] { Player.Open(); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), GetParam().Text);
  EXPECT_EQ(error->ErrorCode, GetParam().Code);
  EXPECT_FALSE(Player.Opened());
  EXPECT_EQ(Player.PlayedXTimes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, MPEGPlayerOpenErrorTest,
                         ::testing::Values(TOpenErrorCase{1, "Internal decoder error"},
                                           TOpenErrorCase{2, "Incorrect mode"},
                                           TOpenErrorCase{3, "Input stream error"},
                                           TOpenErrorCase{4, "Input stream is non-seekable"},
                                           TOpenErrorCase{5, "Output device failure"}));

// Priority and device must reach the library before its Play is called, so the order of the first
// three calls is checked, not just their presence. The count goes from 1 after Open to 2 after the
// start.
TEST_F(MPEGPlayerTest, FirstStartHandsOverPriorityDeviceAndPositions) {
  Player.SetPlayerPriority(TPlayPriority::Highest);
  Player.SetStartPos(1500);
  Player.SetEndPos(9000);
  Load();
  Player.SetStreamName("a.mp3");
  Player.Open();
  std::size_t mark = FakeLibrary().Calls.size();
  Player.Play();
  auto calls = CallsSince(mark);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "SetPriority");
  EXPECT_EQ(calls[1], "SetOutputDevice");
  EXPECT_EQ(calls[2], "Play");
  EXPECT_EQ(FakeLibrary().Priority, 2);
  EXPECT_EQ(FakeLibrary().PlayStart, 1500);
  EXPECT_EQ(FakeLibrary().PlayEnd, 9000);
  EXPECT_TRUE(Player.Playing());
  EXPECT_EQ(Player.PlayedXTimes(), 2);
  EXPECT_TRUE(Timer().Enabled());
  // The timer start ran one tick at once.
  EXPECT_EQ(FakeLibrary().Count("GetCurrentPos"), 1);
}

// Play can fail in two ways. A nonzero result without an error code raises code 0 with that code's
// text from the table, and an error code is raised as it is. The first failure leaves the count at
// 1, so the second attempt goes to the library's Play again and not to Restart.
TEST_F(MPEGPlayerTest, LibraryPlayFailingLeavesThePlayerNotPlaying) {
  Load();
  Player.SetStreamName("a.mp3");
  Player.Open();
  FakeLibrary().PlayResult = -1;
  auto error = Raised([&] { Player.Play(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode, 0);
  EXPECT_STREQ(error->what(), "MPEG library not loaded");
  EXPECT_FALSE(Player.Playing());
  FakeLibrary().PlayResult = 0;
  FakeLibrary().ErrorAfter["Play"] = 5;
  auto device = Raised([&] { Player.Play(); });
  ASSERT_TRUE(device);
  EXPECT_EQ(device->ErrorCode, 5);
  EXPECT_FALSE(Player.Playing());
  EXPECT_FALSE(Timer().Enabled());
}

// Three reports come from two fired ticks, because Play runs one tick itself and reports 1200. A
// position equal to the length is kept, and only 3001, one past it, is reported as 0.
TEST_F(MPEGPlayerTest, PositionAboveTheLengthIsReportedAsZero) {
  FakeLibrary().Length = 3000;
  Load();
  std::vector<std::pair<std::int32_t, std::int32_t>> reports;
  Player.OnPosUpdate = [&](std::int32_t pos, std::int32_t len) { reports.emplace_back(pos, len); };
  Player.SetStreamName("a.mp3");
  Player.Open();
  FakeLibrary().Position = 1200;
  Player.Play();
  FakeLibrary().Position = 3000;
  Timer().Fire();
  FakeLibrary().Position = 3001;
  Timer().Fire();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], std::make_pair(1200, 3000));
  EXPECT_EQ(reports[1], std::make_pair(3000, 3000));
  EXPECT_EQ(reports[2], std::make_pair(0, 3000));
}

// A paused player still counts as playing, so its timer keeps reporting. The handler is attached
// after Enter so that the tick run by Play is not counted.
TEST_F(MPEGPlayerTest, PositionsAreReportedWhilePaused) {
  Enter(sPaused);
  int reports = 0;
  Player.OnPosUpdate = [&](std::int32_t, std::int32_t) { ++reports; };
  Timer().Fire();
  EXPECT_EQ(reports, 1);
}

// The player clears the end flag and stops the timer before it calls the handler, which is why a
// Restart made inside it leaves the timer running. The count is 1 after Open, 2 after Play and 3
// after this Restart.
TEST_F(MPEGPlayerTest, EndWithHandlerRestartsFromWithinTheTick) {
  Load();
  int ends = 0;
  Player.OnPlayEnd = [&](TMPEGPlayer& sender) {
    ++ends;
    EXPECT_EQ(&sender, &Player);
    EXPECT_FALSE(sender.Ended());
    EXPECT_FALSE(sender.Timer()->Enabled());
    sender.Restart();
  };
  Player.SetStreamName("a.mp3");
  Player.Open();
  Player.Play();
  FakeLibrary().SignalEnd();
  Timer().Fire();
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(FakeLibrary().Count("Restart"), 1);
  EXPECT_TRUE(Player.Playing());
  EXPECT_TRUE(Timer().Enabled());
  EXPECT_EQ(Player.PlayedXTimes(), 3);
}

// With no OnPlayEnd the end flag is left set, and Ended stays true until Restart clears it. Play
// then takes the restart path because the count is already 2, so the library's own Play must not
// be called.
TEST_F(MPEGPlayerTest, EndWithoutHandlerStopsTheTimerAndKeepsTheFlag) {
  Enter(sEnded);
  EXPECT_FALSE(Timer().Enabled());
  EXPECT_FALSE(Player.Playing());
  EXPECT_TRUE(Player.Ended());
  std::size_t mark = FakeLibrary().Calls.size();
  Player.Play();
  auto calls = CallsSince(mark);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Restart"), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "Play"), calls.end());
  EXPECT_FALSE(Player.Ended());
  EXPECT_TRUE(Player.Playing());
}

// Restart throws before it sets the playing flag or enables the timer, and the tick has already
// turned both off, so no polling goes on after the failure. The error comes out of the tick
// itself.
TEST_F(MPEGPlayerTest, RestartErrorInsideTheTickLeavesTheTimerStopped) {
  Load();
  Player.OnPlayEnd = [](TMPEGPlayer& sender) { sender.Restart(); };
  Player.SetStreamName("a.mp3");
  Player.Open();
  Player.Play();
  FakeLibrary().SignalEnd();
  FakeLibrary().ErrorAfter["Restart"] = 3;
  auto error = Raised([&] { Timer().Fire(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode, 3);
  EXPECT_FALSE(Timer().Enabled());
  EXPECT_FALSE(Player.Playing());
}

// Play on a closed player calls Open, and under AutoPlay Open calls Play in turn. The outer Play
// has to see that playback is running and return; otherwise the count of 2 would send it on to
// Restart.
TEST_F(MPEGPlayerTest, AutoPlayOpensAndStartsOnce) {
  Load();
  Player.SetAutoPlay(true);
  Player.SetStreamName("a.mp3");
  Player.Play();
  EXPECT_EQ(FakeLibrary().Count("Open"), 1);
  EXPECT_EQ(FakeLibrary().Count("Play"), 1);
  EXPECT_EQ(FakeLibrary().Count("Restart"), 0);
  EXPECT_TRUE(Player.Playing());
  EXPECT_EQ(Player.PlayedXTimes(), 2);
}

// Playback is stopped through the library's Close, and the count returns to 0. The third name
// finds the stream already closed, so the number of Close calls stays at 1.
TEST_F(MPEGPlayerTest, WritingStreamNameWhileOpenClosesTheStream) {
  Enter(sPlaying);
  Player.SetStreamName("other.mp3");
  EXPECT_EQ(FakeLibrary().Count("Close"), 1);
  EXPECT_FALSE(Player.Opened());
  EXPECT_FALSE(Player.Playing());
  EXPECT_EQ(Player.PlayedXTimes(), 0);
  Player.SetStreamName("third.mp3");
  EXPECT_EQ(FakeLibrary().Count("Close"), 1);
}

// Starting from paused means that the opened, playing and paused flags are all set and each of
// them has something to clear.
TEST_F(MPEGPlayerTest, CloseCountsAsClosedEvenWhenTheLibraryFails) {
  Enter(sPaused);
  FakeLibrary().ErrorAfter["Close"] = 2;
  auto error = Raised([&] { Player.Close(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode, 2);
  EXPECT_FALSE(Player.Opened());
  EXPECT_FALSE(Player.Playing());
  EXPECT_FALSE(Player.Paused());
  EXPECT_EQ(Player.PlayedXTimes(), 0);
}

// Only the last two calls are compared, as the earlier ones belong to loading and playing. The
// stream must be closed before deinit, and deinit must be the last call before the release.
TEST_F(MPEGPlayerTest, UnloadClosesDeinitsAndReleases) {
  Enter(sPlaying);
  Player.UnloadDLL();
  auto calls = FakeLibrary().Calls;
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "Close");
  EXPECT_EQ(calls.back(), "deinit");
  EXPECT_FALSE(Player.Loaded());
  EXPECT_EQ(Loader.Released, 1);
  // The timer stays; its next tick finds no open stream and stops.
  ASSERT_NE(Player.Timer(), nullptr);
  Timer().Fire();
  EXPECT_FALSE(Timer().Enabled());
}

// Stream mode needs no StreamName: the library gets a null name, which the fake records as
// "<null>". The user pointer must be the player, because the static callbacks cast it back to
// reach the events.
TEST_F(MPEGPlayerTest, StreamModeHandsOverSixCallbacksAndItself) {
  Load();
  Player.SetFromStream(true);
  Player.Open();
  TFakeLibraryState& lib = FakeLibrary();
  EXPECT_EQ(lib.OpenedName, "<null>");
  EXPECT_EQ(lib.OpenedFromStream, 1);
  EXPECT_EQ(lib.OpenUser, &Player);
  ASSERT_TRUE(lib.OpenProc && lib.CloseProc && lib.RestartProc && lib.ReadProc && lib.SeekProc &&
              lib.SizeProc);
  EXPECT_TRUE(Player.Opened());
}

// The outputs start with values the callbacks would not write themselves, so an untouched one can
// be told from a default. Here nonseekable keeps its 7 and read its 99, while the context, the
// results, the position and the size are overwritten.
TEST_F(MPEGPlayerTest, StreamCallbacksWithoutHandlersWriteTheirDefaults) {
  Load();
  Player.SetFromStream(true);
  Player.Open();
  TFakeLibraryState& lib = FakeLibrary();
  void* user = lib.OpenUser;
  TMpegBool nonseekable = 7;
  void* context = &nonseekable;
  lib.OpenProc(user, &nonseekable, &context);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(nonseekable, 7);
  lib.CloseProc(user, nullptr);
  TMpegBool res = 1;
  lib.RestartProc(user, nullptr, &res);
  EXPECT_EQ(res, 0);
  char buffer[8];
  std::int32_t read = 99;
  res = 1;
  lib.ReadProc(user, nullptr, buffer, 8, &read, &res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(read, 99);
  std::int32_t position = 5;
  lib.SeekProc(user, nullptr, 10, 0, &position);
  EXPECT_EQ(position, -1);
  std::int32_t size = 5;
  lib.SizeProc(user, nullptr, &size);
  EXPECT_EQ(size, -1);
}

// The address of token serves as the context: the open handler supplies it, and later handlers
// compare it, which shows that it passes through the callbacks unchanged.
TEST_F(MPEGPlayerTest, StreamCallbacksForwardToTheEvents) {
  Load();
  int token = 0;
  std::vector<std::string> seen;
  Player.OnOpenStream = [&](bool& nonseekable, void*& context) {
    seen.push_back("open");
    nonseekable = true;
    context = &token;
  };
  Player.OnCloseStream = [&](void* context) { seen.push_back(context == &token ? "close" : "close?"); };
  Player.OnRestartStream = [&](void* context, bool& res) {
    seen.push_back("restart");
    res = context == &token;
  };
  Player.OnReadStream = [&](void* context, void* buffer, std::int32_t toRead, std::int32_t& read, bool& res) {
    seen.push_back("read");
    // Only half of the request is filled, so the count must come from the handler: of 10 bytes
    // asked for, 5 are written, index 4 holds an x and index 5 is still 0.
    std::fill_n(static_cast<char*>(buffer), toRead / 2, 'x');
    read = toRead / 2;
    res = context == &token;
  };
  Player.OnSeekStream = [&](void*, std::int32_t numbytes, std::int32_t moveMethod, std::int32_t& res) {
    seen.push_back("seek");
    // Both arguments go into the result, 7 * 10 + 2 = 72; if they were swapped on the way, it
    // would be 27.
    res = numbytes * 10 + moveMethod;
  };
  Player.OnGetStreamSize = [&](void*, std::int32_t& res) {
    seen.push_back("size");
    res = 4321;
  };
  Player.SetFromStream(true);
  Player.Open();
  TFakeLibraryState& lib = FakeLibrary();
  void* user = lib.OpenUser;
  TMpegBool nonseekable = 0;
  void* context = nullptr;
  lib.OpenProc(user, &nonseekable, &context);
  EXPECT_EQ(nonseekable, 1);
  EXPECT_EQ(context, &token);
  TMpegBool res = 0;
  lib.RestartProc(user, context, &res);
  EXPECT_EQ(res, 1);
  char buffer[10] = {};
  std::int32_t read = 0;
  lib.ReadProc(user, context, buffer, 10, &read, &res);
  EXPECT_EQ(read, 5);
  EXPECT_EQ(res, 1);
  EXPECT_EQ(buffer[4], 'x');
  EXPECT_EQ(buffer[5], 0);
  std::int32_t position = 0;
  lib.SeekProc(user, context, 7, 2, &position);
  EXPECT_EQ(position, 72);
  std::int32_t size = 0;
  lib.SizeProc(user, context, &size);
  EXPECT_EQ(size, 4321);
  lib.CloseProc(user, context);
  EXPECT_EQ(seen, (std::vector<std::string>{"open", "restart", "read", "seek", "size", "close"}));
}

// The state table: each operation from each state.
struct TTransitionCase {
  TState From;
  const char* Operation;
  TState To;
  int Code;                 // -1: nothing raised
  const char* LibraryCall;  // the state-changing entry point expected, or ""
};

// The strings must match exactly, as an unknown one runs nothing. They also become part of the
// test names.
void RunOperation(TMPEGPlayer& player, const std::string& operation) {
  if (operation == "Pause(true)") player.Pause(true);
  if (operation == "Pause(false)") player.Pause(false);
  if (operation == "Play") player.Play();
  if (operation == "Restart") player.Restart();
  if (operation == "Close") player.Close();
}

class MPEGPlayerStateTest : public MPEGPlayerTest, public ::testing::WithParamInterface<TTransitionCase> {};

TEST_P(MPEGPlayerStateTest, Transition) {
  const TTransitionCase& c = GetParam();
  Enter(c.From);
  // Stops the case if the starting state was not reached, since the rest would then check a
  // different transition.
  ASSERT_EQ(State(), c.From);
  std::size_t mark = FakeLibrary().Calls.size();
  auto error = Raised([&] { RunOperation(Player, c.Operation); });
  if (c.Code < 0) {
    EXPECT_FALSE(error) << error->what();
  } else {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode, c.Code);
  }
  EXPECT_EQ(State(), c.To) << StateName(State());
  auto calls = CallsSince(mark);
  // Each of the five entry points is checked both ways: the named one must have been called and
  // the other four must not. Further calls, such as those for the position or the priority, are
  // not compared.
  for (const char* name : {"Open", "Play", "Pause", "Restart", "Close"}) {
    bool expected = std::string(c.LibraryCall) == name;
    bool called = std::find(calls.begin(), calls.end(), name) != calls.end();
    EXPECT_EQ(called, expected) << name;
  }
}

std::string TransitionName(const ::testing::TestParamInfo<TTransitionCase>& info) {
  std::string name = std::string(StateName(info.param.From)) + "_" + info.param.Operation;
  // Test names in gtest may hold only letters, digits and underscores, so the brackets are
  // removed: Playing with "Pause(true)" becomes Playing_Pausetrue.
  std::erase_if(name, [](char ch) { return ch == '(' || ch == ')'; });
  return name;
}

// Code 2 is "Incorrect mode". Pausing raises it wherever nothing is playing, while resuming there
// passes quietly and makes no library call. Pausing twice is allowed and reaches the library both
// times. The unloaded state has no rows here because its operations are covered by
// MPEGPlayerUnloadedTest.
INSTANTIATE_TEST_SUITE_P(StateTable, MPEGPlayerStateTest,
                         ::testing::Values(TTransitionCase{sLoaded, "Pause(true)", sLoaded, 2, ""},
                                           TTransitionCase{sOpen, "Pause(true)", sOpen, 2, ""},
                                           TTransitionCase{sPlaying, "Pause(true)", sPaused, -1, "Pause"},
                                           TTransitionCase{sPaused, "Pause(true)", sPaused, -1, "Pause"},
                                           TTransitionCase{sEnded, "Pause(true)", sEnded, 2, ""},
                                           TTransitionCase{sLoaded, "Pause(false)", sLoaded, -1, ""},
                                           TTransitionCase{sOpen, "Pause(false)", sOpen, -1, ""},
                                           TTransitionCase{sPlaying, "Pause(false)", sPlaying, -1, "Pause"},
                                           TTransitionCase{sPaused, "Pause(false)", sPlaying, -1, "Pause"},
                                           TTransitionCase{sEnded, "Pause(false)", sEnded, -1, ""},
                                           // No StreamName to open: the open refuses (a named one: below).
                                           TTransitionCase{sLoaded, "Play", sLoaded, 254, ""},
                                           TTransitionCase{sOpen, "Play", sPlaying, -1, "Play"},
                                           TTransitionCase{sPlaying, "Play", sPlaying, -1, ""},
                                           TTransitionCase{sPaused, "Play", sPlaying, -1, "Pause"},
                                           TTransitionCase{sEnded, "Play", sPlaying, -1, "Restart"},
                                           TTransitionCase{sLoaded, "Restart", sLoaded, 2, ""},
                                           TTransitionCase{sOpen, "Restart", sPlaying, -1, "Restart"},
                                           TTransitionCase{sPlaying, "Restart", sPlaying, -1, "Restart"},
                                           // Restart does not touch the pause flag.
                                           TTransitionCase{sPaused, "Restart", sPaused, -1, "Restart"},
                                           TTransitionCase{sEnded, "Restart", sPlaying, -1, "Restart"},
                                           TTransitionCase{sOpen, "Close", sLoaded, -1, "Close"},
                                           TTransitionCase{sPlaying, "Close", sLoaded, -1, "Close"},
                                           TTransitionCase{sPaused, "Close", sLoaded, -1, "Close"},
                                           TTransitionCase{sEnded, "Close", sLoaded, -1, "Close"}),
                         TransitionName);

// Complements the table's row for Play from Loaded, where no name is set: with a name, one Play
// both opens the stream and starts it.
TEST_F(MPEGPlayerTest, PlayOnALoadedPlayerOpensThenStarts) {
  Enter(sLoaded);
  Player.SetStreamName("a.mp3");
  Player.Play();
  EXPECT_EQ(FakeLibrary().Count("Open"), 1);
  EXPECT_EQ(FakeLibrary().Count("Play"), 1);
  EXPECT_EQ(State(), sPlaying);
}

// The accepted resume must leave nothing behind that would let the following pause through.
TEST_F(MPEGPlayerTest, PauseFalseWhileNotPlayingThenPauseTrueRaises) {
  Enter(sOpen);
  EXPECT_FALSE(Raised([&] { Player.Pause(false); }));
  auto error = Raised([&] { Player.Pause(true); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "Incorrect mode");
  EXPECT_FALSE(Player.Paused());
}

// No tick is fired after the signal, so the player still counts as playing. Pause has to read the
// end flag itself and raise before it calls the library.
TEST_F(MPEGPlayerTest, PauseAfterTheEndFlagRaisesBeforeTheTickSeesIt) {
  Enter(sPlaying);
  FakeLibrary().SignalEnd();
  auto error = Raised([&] { Player.Pause(true); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode, 2);
  EXPECT_EQ(FakeLibrary().Count("Pause"), 0);
}

// Every start adds one, whether it comes from Play or from Restart: 1 after Open, 2 after Play,
// then 3 to 6 for the four restarts made by the handler. Close returns the count to 0.
TEST_F(MPEGPlayerTest, PlayedXTimesCountsEveryStart) {
  Load();
  Player.OnPlayEnd = [](TMPEGPlayer& sender) { sender.Restart(); };
  Player.SetStreamName("a.mp3");
  Player.Open();
  EXPECT_EQ(Player.PlayedXTimes(), 1);
  Player.Play();
  EXPECT_EQ(Player.PlayedXTimes(), 2);
  for (int pass = 3; pass <= 6; ++pass) {
    FakeLibrary().SignalEnd();
    Timer().Fire();
    EXPECT_EQ(Player.PlayedXTimes(), pass);
  }
  Player.Close();
  EXPECT_EQ(Player.PlayedXTimes(), 0);
}

}  // namespace
}  // namespace sv
