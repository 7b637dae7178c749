// TMPEGPlayer over the real decoder library: bound by name through dlopen,
// playing a fixture MP3 into a PCM file, looping through OnPlayEnd.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sound/MPEGPlayer.h"
#include "tests/support/FakeMpegLibrary.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

// Every name LoadDLL asks for is the library under test; the path it built
// is kept for the test to look at.
class TDlLoader : public ILibraryLoader {
 public:
  std::unique_ptr<ILibrary> Load(const std::string& path) override {
    Requested = path;
    void* handle = dlopen(SV_MPEGDLL_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return std::make_unique<TDlLibrary>(handle);
  }
  std::string Requested;

 private:
  class TDlLibrary : public ILibrary {
   public:
    explicit TDlLibrary(void* handle) : FHandle(handle) {}
    ~TDlLibrary() override { dlclose(FHandle); }
    void* Symbol(const std::string& name) override { return dlsym(FHandle, name.c_str()); }

   private:
    void* FHandle;
  };
};

std::uintmax_t DataBytes(const fs::path& wave) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(wave, error);
  return error || size < 44 ? 0 : size - 44;
}

// The end of a pass, polled the way the timer polls it, within a bound.
bool WaitForEnd(const TMPEGPlayer& player) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!player.Ended()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class PlayerWithLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sv_player_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
    std::string base = (Dir / "tone").string();
    if (std::system(
            ("sox -n -r 44100 -c 2 -b 16 " + base + ".wav synth 1 sine 660 >/dev/null 2>&1").c_str()) != 0 ||
        std::system(("lame --quiet -b 128 --resample 44.1 " + base + ".wav " + base + ".mp3 >/dev/null 2>&1")
                        .c_str()) != 0)
      GTEST_SKIP() << "sox and lame are needed to make the fixture";
  }
  void TearDown() override {
    if (Player.Loaded()) Player.UnloadDLL();
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }

  fs::path Dir;
  TDlLoader Loader;
  testing::TFakeTimerFactory Timers;
  TMPEGPlayer Player{Loader, Timers};
};

TEST_F(PlayerWithLibraryTest, LoopsATrackIntoAPcmFile) {
  fs::path out = Dir / "loop.wav";
  Player.SetPathToDLL("C:\\Windows\\System");
  Player.SetPlayerPriority(TPlayPriority::Highest);
  Player.SetUseTimer(true);
  Player.SetTimerFreq(500);
  Player.SetOutFilename(out.string());
  Player.SetOutputDevice(TOutputDevice::pcmfile);
  int ends = 0;
  Player.OnPlayEnd = [&](TMPEGPlayer& sender) {
    ++ends;
    if (ends < 3) sender.Restart();
  };
  Player.LoadDLL();
  EXPECT_EQ(Loader.Requested, "C:\\Windows\\System\\mpegdll.dll");
  Player.SetStreamName((Dir / "tone.mp3").string());
  Player.Open();
  EXPECT_NEAR(Player.Length(), 1000, 27);
  Player.Play();
  // A pass written to a file can end before the tick that Restart runs at
  // once, and that tick then handles the end itself: count ends, not ticks.
  while (ends < 3) {
    ASSERT_TRUE(WaitForEnd(Player)) << "after " << ends << " ends";
    Timers.Last->Fire();
  }
  EXPECT_EQ(ends, 3);
  EXPECT_FALSE(Player.Playing());
  EXPECT_FALSE(Timers.Last->Enabled());
  Player.UnloadDLL();
  // Three passes of one second of 16-bit stereo, each within a frame.
  EXPECT_NEAR(static_cast<double>(DataBytes(out)), 3 * 44100 * 4.0, 3 * 1152 * 4.0);
}

TEST_F(PlayerWithLibraryTest, CorruptFileRaisesInputStreamError) {
  fs::path bad = Dir / "bad.mp3";
  std::ofstream(bad, std::ios::binary) << std::string(30000, '\xFF');
  Player.LoadDLL();
  Player.SetStreamName(bad.string());
  try {
    Player.Open();
    FAIL() << "Open accepted a file of sync bytes";
  } catch (const TMPEGError& error) {
    EXPECT_EQ(error.ErrorCode, 3);
    EXPECT_STREQ(error.what(), "Input stream error");
  }
  EXPECT_FALSE(Player.Opened());
}

TEST_F(PlayerWithLibraryTest, PausedPlayerResumesThroughPlay) {
  fs::path out = Dir / "paused.wav";
  Player.SetOutFilename(out.string());
  Player.SetOutputDevice(TOutputDevice::pcmfile);
  Player.LoadDLL();
  Player.SetStreamName((Dir / "tone.mp3").string());
  Player.Open();
  Player.Play();
  // The pass may already be over: a PCM file is written faster than real time.
  try {
    Player.Pause(true);
    EXPECT_TRUE(Player.Paused());
    Player.Play();
    EXPECT_FALSE(Player.Paused());
  } catch (const TMPEGError& error) {
    EXPECT_EQ(error.ErrorCode, 2);
  }
  ASSERT_TRUE(WaitForEnd(Player));
  Player.Close();
  EXPECT_NEAR(static_cast<double>(DataBytes(out)), 44100 * 4.0, 1152 * 4.0);
}

}  // namespace
}  // namespace sv
