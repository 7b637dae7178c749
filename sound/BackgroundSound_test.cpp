/*
 * Runs the form's sound steps in a temporary folder, with fakes for the system, the library
 * loader, the timer and the MP3 library. The fixture makes that folder the system directory, and a
 * test usually packs a data file, calls FormCreateSteps and then FormShowSteps, and checks the
 * files written and the calls that the fakes recorded. Derived fixtures add tables for silent
 * starts, for the choice of player and for seeking. The stream tests go round the player and call
 * the handlers directly. SoundFilePath and the fake library outlive a test, so SetUp resets them.
 */
#include "sound/BackgroundSound.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>

#include "datafile/DataFilePack.h"
#include "tests/support/FakeMpegLibrary.h"
#include "tests/support/FakeSystem.h"

namespace sv {
namespace {

using testing::FakeLibrary;
using testing::TFakeLoader;
using testing::TFakeTimerFactory;

// The two contents differ, so a test that compares bytes also notices the one written in place of
// the other.
const std::vector<std::uint8_t> kLibraryBytes = {'M', 'Z', 0x90, 0, 3, 0, 0, 0};
const std::vector<std::uint8_t> kSoundBytes = {0xFF, 0xFB, 0x90, 0x64, 1, 2, 3, 4, 5, 6, 7};

class BackgroundSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeLibrary().Reset();
    SoundFilePath.clear();
    SoundEntryIndex = 0;
    System.FSystemDirectory = Dir.Path();
    System.FResources["PROGRAM1"] = kLibraryBytes;
    Sound = std::make_unique<TBackgroundSound>(Loader, Timers);
  }
  void TearDown() override {
    // Some tests have closed already; the step swallows whatever a second unload may raise.
    Sound->FormCloseSteps();
    Sound.reset();
    SoundFilePath.clear();
  }

  // A data file with one picture and, unless soundName is empty, one sound.
  std::string MakeDataFile(const std::string& soundName, std::int32_t soundOff = 0) {
    TDataFilePack pack;
    pack.Settings.SoundOff = soundOff;
    pack.Pictures.push_back(TPackItem{"a.bmp", {'B', 'M', 0, 0}});
    if (!soundName.empty()) pack.Sounds.push_back(TPackItem{soundName, kSoundBytes});
    std::string path = Dir.File("slidesaver.vyr");
    pack.WriteTo(path);
    return path;
  }

  std::string LibraryFile() const { return Dir.File("Mpegdll.dll"); }

  TTempDir Dir;
  TFakeSystem System;
  TFakeLoader Loader;
  TFakeTimerFactory Timers;
  // Declared last, so it is destroyed before the loader and timers it refers to.
  std::unique_ptr<TBackgroundSound> Sound;
};

TEST_F(BackgroundSoundTest, PlayerIsSetUpAsTheFormHasIt) {
  TMPEGPlayer& p = Sound->Mpeg3Player();
  EXPECT_FALSE(p.Seekable());
  EXPECT_FALSE(p.FromStream());
  EXPECT_EQ(p.PlayerPriority(), TPlayPriority::Highest);
  EXPECT_TRUE(p.UseTimer());
  EXPECT_EQ(p.TimerFreq(), 500);
  EXPECT_FALSE(p.AutoPlay());
  EXPECT_EQ(p.OutputDevice(), TOutputDevice::wavemapper);
  EXPECT_EQ(p.StartPos(), 0);
  EXPECT_EQ(p.EndPos(), 0);
  EXPECT_TRUE(static_cast<bool>(p.OnPlayEnd));
  EXPECT_FALSE(p.Loaded());
}

TEST_F(BackgroundSoundTest, DataFileWithoutSoundWritesNothing) {
  std::string data = MakeDataFile("");
  TSoundCreateSteps created = Sound->FormCreateSteps(data);
  EXPECT_TRUE(SoundFilePath.empty());
  EXPECT_FALSE(FileExists(LibraryFile()));
  EXPECT_EQ(created.PauseMilliseconds, 0u);
  EXPECT_EQ(created.Error, "");
  TSoundShowSteps shown = Sound->FormShowSteps(data, 1);
  EXPECT_EQ(shown.Started, stNothing);
  EXPECT_EQ(shown.Error, "");
  EXPECT_EQ(Loader.Paths.size(), 0u);
}

TEST_F(BackgroundSoundTest, CreateWritesLibraryAndSoundThenPauses) {
  std::string data = MakeDataFile("Song.mp3");
  TSoundCreateSteps created = Sound->FormCreateSteps(data);
  EXPECT_EQ(SoundFilePath, Dir.File("vyrcurrf.mp3"));
  EXPECT_EQ(ReadWholeFile(SoundFilePath), kSoundBytes);
  EXPECT_EQ(ReadWholeFile(LibraryFile()), kLibraryBytes);
  EXPECT_EQ(created.PauseMilliseconds, 1000u);
  EXPECT_EQ(created.Error, "");
}

TEST_F(BackgroundSoundTest, LibraryAlreadyThereIsKept) {
  const std::vector<std::uint8_t> earlier = {'o', 'l', 'd'};
  // These bytes differ from the resource's, so overwriting would show. The sound is still written
  // anew.
  WriteWholeFile(LibraryFile(), earlier);
  Sound->FormCreateSteps(MakeDataFile("Song.mp3"));
  EXPECT_EQ(ReadWholeFile(LibraryFile()), earlier);
  EXPECT_EQ(ReadWholeFile(SoundFilePath), kSoundBytes);
}

TEST_F(BackgroundSoundTest, CreateErrorIsShownAndLeavesNoSound) {
  // PlaceDecoderLibrary runs before PlaceSoundFile, so without the resource no sound is written
  // and SoundFilePath stays empty. The show step then finds nothing to play and adds no second
  // error.
  System.FResources.clear();  // no PROGRAM1
  std::string data = MakeDataFile("Song.mp3");
  TSoundCreateSteps created = Sound->FormCreateSteps(data);
  EXPECT_NE(created.Error.find("PROGRAM1"), std::string::npos) << created.Error;
  EXPECT_TRUE(SoundFilePath.empty());
  EXPECT_EQ(created.PauseMilliseconds, 0u);
  TSoundShowSteps shown = Sound->FormShowSteps(data, 1);
  EXPECT_EQ(shown.Started, stNothing);
  EXPECT_EQ(shown.Error, "");
}

TEST_F(BackgroundSoundTest, MissingDataFileIsShownOnce) {
  EXPECT_NE(Sound->FormCreateSteps(Dir.File("missing.vyr")).Error, "");
  // The sound switch is read before SoundFilePath is checked, so the empty path does not end the
  // start early.
  TSoundShowSteps shown = Sound->FormShowSteps(Dir.File("missing.vyr"), 1);
  EXPECT_NE(shown.Error, "");  // ReadSoundOff fails too, and says so
  EXPECT_EQ(shown.Started, stNothing);
}

// Each row gives one reason for silence and leaves the other conditions for sound met.
struct TSilentCase {
  const char* Name;
  std::uint32_t Devices;
  std::int32_t SoundOff;
  bool RemoveSoundFile;
};

class BackgroundSoundSilentTest : public BackgroundSoundTest,
                                  public ::testing::WithParamInterface<TSilentCase> {};

TEST_P(BackgroundSoundSilentTest, NoSoundAndNoError) {
  const TSilentCase& c = GetParam();
  std::string data = MakeDataFile("Song.mp3", c.SoundOff);
  EXPECT_EQ(Sound->FormCreateSteps(data).Error, "");
  // Written out whatever the switch and the device say.
  EXPECT_TRUE(FileExists(SoundFilePath));
  EXPECT_TRUE(FileExists(LibraryFile()));
  // Removed between the two steps, so only the existence check in StartSound can notice.
  if (c.RemoveSoundFile) std::remove(SoundFilePath.c_str());
  TSoundShowSteps shown = Sound->FormShowSteps(data, c.Devices);
  EXPECT_EQ(shown.Started, stNothing);
  EXPECT_EQ(shown.Error, "");
  EXPECT_EQ(Loader.Paths.size(), 0u);
}

// The row with -7 holds the switch to "not zero" rather than "equal to 1". The function at the end
// turns Name into the test's name, so each must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, BackgroundSoundSilentTest,
                         ::testing::Values(TSilentCase{"NoWaveOutDevice", 0, 0, false},
                                           TSilentCase{"SoundOff", 1, 1, false},
                                           TSilentCase{"SoundOffAnyNonZero", 1, -7, false},
                                           TSilentCase{"SoundFileGone", 1, 0, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// StoredName is the name in the data file; Extension is the one the written file gets, in the same
// case but without trailing spaces.
struct TKindCase {
  const char* StoredName;
  const char* Extension;
  bool Mpeg;
};

class BackgroundSoundKindTest : public BackgroundSoundTest,
                                public ::testing::WithParamInterface<TKindCase> {};

TEST_P(BackgroundSoundKindTest, ExtensionChoosesThePlayer) {
  const TKindCase& c = GetParam();
  std::string data = MakeDataFile(c.StoredName);
  Sound->FormCreateSteps(data);
  EXPECT_EQ(SoundFilePath, Dir.File(std::string("vyrcurrf") + c.Extension));
  TSoundShowSteps shown = Sound->FormShowSteps(data, 1);
  EXPECT_EQ(shown.Error, "");
  if (c.Mpeg) {
    EXPECT_EQ(shown.Started, stMpeg);
    ASSERT_EQ(Loader.Paths.size(), 1u);
    EXPECT_EQ(Loader.Paths[0], Dir.Path() + "\\mpegdll.dll");
    EXPECT_EQ(Sound->Mpeg3Player().PathToDLL(), Dir.Path());
    EXPECT_EQ(FakeLibrary().OpenedName, SoundFilePath);
    EXPECT_EQ(FakeLibrary().OpenedFromStream, 0);
    EXPECT_EQ(FakeLibrary().Priority, 2);
    EXPECT_EQ(FakeLibrary().Device, 0);
    EXPECT_EQ(FakeLibrary().PlayStart, 0);
    EXPECT_EQ(FakeLibrary().PlayEnd, 0);
    ASSERT_NE(Timers.Last, nullptr);
    EXPECT_EQ(Timers.Last->Interval(), 500u);
    EXPECT_TRUE(Timers.Last->Enabled());
  } else {
    // The form plays SoundFilePath through its media player.
    EXPECT_EQ(shown.Started, stMediaPlayer);
    // On this path the decoder library is on disk but is not loaded, and no timer is created.
    EXPECT_EQ(Loader.Paths.size(), 0u);
    EXPECT_EQ(Timers.Created, 0);
  }
}

// The comparison folds case, so ".Mp3" takes the MP3 path, and the last dot decides:
// "Song.mp3.wav" counts as ".wav". A name without an extension goes to the media player.
INSTANTIATE_TEST_SUITE_P(
    Names, BackgroundSoundKindTest,
    ::testing::Values(TKindCase{"Song.mp3", ".mp3", true}, TKindCase{"Song.Mp3", ".Mp3", true},
                      TKindCase{"SONG.MP3", ".MP3", true}, TKindCase{"Song.mp3  ", ".mp3", true},
                      TKindCase{"Song.wav", ".wav", false}, TKindCase{"Song.mp2", ".mp2", false},
                      TKindCase{"Song.mid", ".mid", false}, TKindCase{"music", "", false},
                      TKindCase{"Song.mp3.wav", ".wav", false}));

TEST_F(BackgroundSoundTest, TrackLoopsThroughPlayEndAndRestart) {
  std::string data = MakeDataFile("Song.mp3");
  Sound->FormCreateSteps(data);
  ASSERT_EQ(Sound->FormShowSteps(data, 1).Started, stMpeg);
  for (int pass = 1; pass <= 3; ++pass) {
    // The player polls: the end is signalled in the library, and the next timer tick leads to
    // OnPlayEnd, whose handler calls Restart.
    FakeLibrary().SignalEnd();
    Timers.Last->Fire();
    EXPECT_EQ(FakeLibrary().Count("Restart"), pass);
    // The timer has to stay on, or the end of the next pass would go unnoticed.
    EXPECT_TRUE(Timers.Last->Enabled());
    EXPECT_TRUE(Sound->Mpeg3Player().Playing());
  }
  EXPECT_EQ(FakeLibrary().Count("Play"), 1);
}

// A user who cannot write the system directory: the library and the sound
// come from the user's own folder, the library by its full path, the user's
// stored settings decide the sound switch, and the library is released there.
TEST_F(BackgroundSoundTest, AStandardUserPlaysFromItsOwnFolder) {
  TTempDir local;
  // Opened to everyone, so that the unprivileged user can create its folder here.
  std::filesystem::permissions(local.Path(), std::filesystem::perms::all);
  System.FLocalAppData = local.Path();
  const std::string own = local.File("Slidesaver");
  // Written while the folder is still writable, with the sound switched off; the user's record
  // below says 0 and must win.
  std::string data = MakeDataFile("Song.mp3", 1);
  // 0555 leaves reading and entering but no writing, which sends the library to the user's folder.
  std::filesystem::permissions(Dir.Path(), std::filesystem::perms(0555));
  SaverSettings user = DefaultSettings();
  user.SoundOff = 0;
  // Sized first: a span of fixed extent needs a range of exactly that length.
  System.FUserRecords["slidesaver"].resize(kSettingsSize);
  SerializeSettings(user, std::span<std::uint8_t, kSettingsSize>(System.FUserRecords["slidesaver"]));
  TSoundCreateSteps created;
  TSoundShowSteps shown;
  {
    // Lives only for this block, so the checks and the change of permissions after it run with the
    // former rights.
    TAsUnprivilegedUser unprivileged;
    created = Sound->FormCreateSteps(data);
    shown = Sound->FormShowSteps(data, 1);
  }
  // Restored so that the temporary folder can be emptied afterwards.
  std::filesystem::permissions(Dir.Path(), std::filesystem::perms::all);
  EXPECT_EQ(created.Error, "");
  EXPECT_EQ(shown.Error, "");
  EXPECT_EQ(SoundFilePath, own + "/vyrcurrf.mp3");
  EXPECT_EQ(ReadWholeFile(own + "/Mpegdll.dll"), kLibraryBytes);
  EXPECT_FALSE(FileExists(LibraryFile()));
  EXPECT_EQ(shown.Started, stMpeg) << "the user's record switched the sound on";
  ASSERT_EQ(Loader.Paths.size(), 1u);
  EXPECT_EQ(Loader.Paths[0], own + "\\mpegdll.dll");
  Sound->FormCloseSteps();
  EXPECT_EQ(Loader.Released, 1);
}

TEST_F(BackgroundSoundTest, SecondShowStartsNothingMore) {
  std::string data = MakeDataFile("Song.mp3");
  Sound->FormCreateSteps(data);
  EXPECT_EQ(Sound->FormShowSteps(data, 1).Started, stMpeg);
  TSoundShowSteps again = Sound->FormShowSteps(data, 1);
  EXPECT_EQ(again.Started, stNothing);
  EXPECT_EQ(again.Error, "");
  EXPECT_EQ(Loader.Paths.size(), 1u);
  EXPECT_EQ(FakeLibrary().Count("Play"), 1);
}

TEST_F(BackgroundSoundTest, LibraryThatCannotBeLoadedIsOneErrorAndACleanClose) {
  Loader.Fail = true;
  std::string data = MakeDataFile("Song.mp3");
  Sound->FormCreateSteps(data);
  TSoundShowSteps shown = Sound->FormShowSteps(data, 1);
  // Loading failed, so the message names the library and not the track.
  EXPECT_EQ(shown.Error, "Can't load MPEG library (\"" + Dir.Path() + "\\mpegdll.dll\")");
  EXPECT_EQ(shown.Started, stNothing);
  Sound->FormCloseSteps();  // UnloadDLL raises and is dropped
  EXPECT_FALSE(Sound->Mpeg3Player().Loaded());
}

TEST_F(BackgroundSoundTest, OpenErrorIsShown) {
  // Loading works and Open fails, so the message names the track: FWhere was moved on after
  // LoadDLL.
  FakeLibrary().ErrorAfter["Open"] = 3;
  std::string data = MakeDataFile("Song.mp3");
  Sound->FormCreateSteps(data);
  TSoundShowSteps shown = Sound->FormShowSteps(data, 1);
  EXPECT_EQ(shown.Error, "Input stream error (\"" + SoundFilePath + "\")");
  EXPECT_EQ(shown.Started, stNothing);
  Sound->FormCloseSteps();
  // The library was loaded before the failure, so closing still has to release it.
  EXPECT_EQ(FakeLibrary().Count("deinit"), 1);
  EXPECT_EQ(Loader.Released, 1);
}

// The media device's texts, like the player's, name no file: the box adds it.
TEST(SoundErrorText, NamesTheFileTheStartWorkedWith) {
  EXPECT_EQ(
      SoundErrorText("The specified device is not open or is not recognized by MCI.", "C:\\W\\vyrcurrf.wav"),
      "The specified device is not open or is not recognized by MCI. (\"C:\\W\\vyrcurrf.wav\")");
  EXPECT_EQ(SoundErrorText("Insufficient memory", ""), "Insufficient memory");
}

TEST_F(BackgroundSoundTest, CloseUnloadsTheLibraryAfterTheMp3Path) {
  std::string data = MakeDataFile("Song.mp3");
  Sound->FormCreateSteps(data);
  Sound->FormShowSteps(data, 1);
  Sound->FormCloseSteps();
  EXPECT_EQ(FakeLibrary().Count("Close"), 1);
  EXPECT_EQ(FakeLibrary().Count("deinit"), 1);
  EXPECT_FALSE(Sound->Mpeg3Player().Loaded());
  EXPECT_EQ(Loader.Released, 1);
}

TEST_F(BackgroundSoundTest, CloseAfterTheMediaPlayerPathReleasesNothing) {
  std::string data = MakeDataFile("Song.wav");
  Sound->FormCreateSteps(data);
  EXPECT_EQ(Sound->FormShowSteps(data, 1).Started, stMediaPlayer);
  Sound->FormCloseSteps();
  // The player's folder was never set, so the close step returns before UnloadDLL.
  EXPECT_EQ(FakeLibrary().Count("deinit"), 0);
  EXPECT_EQ(Loader.Paths.size(), 0u);
}

class BackgroundSoundStreamTest : public BackgroundSoundTest {
 protected:
  void SetUp() override {
    BackgroundSoundTest::SetUp();
    // The low byte of 7 * i takes 256 values before it repeats, so nearby positions hold different
    // bytes: position 417 gives 2919, stored as 103, while position 0 holds 0.
    for (int i = 0; i < 1000; ++i) Bytes.push_back(static_cast<std::uint8_t>(i * 7));
    WriteWholeFile(Dir.File("stream.mp3"), Bytes);
    // The handler opens the file by the player's StreamName, so the name must be set first.
    Sound->Mpeg3Player().SetStreamName(Dir.File("stream.mp3"));
    bool nonseekable = true;
    Sound->Mpeg3PlayerOpenStream(nonseekable, Context);
    EXPECT_FALSE(nonseekable);
    ASSERT_NE(Context, nullptr);
  }
  void TearDown() override {
    // Before the base teardown, which destroys Sound.
    Sound->Mpeg3PlayerCloseStream(Context);
    BackgroundSoundTest::TearDown();
  }
  std::vector<std::uint8_t> Bytes;
  void* Context = nullptr;
};

TEST_F(BackgroundSoundStreamTest, ReadsTheWholeFileThenZero) {
  std::vector<std::uint8_t> got;
  std::uint8_t buffer[333];
  // 1000 bytes in blocks of 333 take reads of 333, 333, 333 and 1, then a 0 that ends the loop.
  // The guard stops a handler that never returns 0.
  for (int guard = 0; guard < 10; ++guard) {
    std::int32_t read = -1;
    bool res = false;
    Sound->Mpeg3PlayerReadStream(Context, buffer, sizeof buffer, read, res);
    EXPECT_TRUE(res);
    if (read == 0) break;
    got.insert(got.end(), buffer, buffer + read);
  }
  EXPECT_EQ(got, Bytes);
}

struct TSeekCase {
  std::int32_t First;  // seek from the beginning first
  std::int32_t Distance;
  // 0 counts from the beginning, 1 from the current position and 2 from the end.
  std::int32_t MoveMethod;
  std::int32_t Position;  // -1: refused
};

class BackgroundSoundSeekTest : public BackgroundSoundStreamTest,
                                public ::testing::WithParamInterface<TSeekCase> {};

TEST_P(BackgroundSoundSeekTest, SeeksFromItsOrigin) {
  const TSeekCase& c = GetParam();
  std::int32_t res = 0;
  Sound->Mpeg3PlayerSeekStream(Context, c.First, 0, res);
  EXPECT_EQ(res, c.First);
  Sound->Mpeg3PlayerSeekStream(Context, c.Distance, c.MoveMethod, res);
  EXPECT_EQ(res, c.Position);
  // Position 1000 is accepted as a seek to the end but has no byte to read.
  if (c.Position >= 0 && c.Position < static_cast<std::int32_t>(Bytes.size())) {
    std::uint8_t byte = 0;
    std::int32_t read = 0;
    bool ok = false;
    Sound->Mpeg3PlayerReadStream(Context, &byte, 1, read, ok);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(byte, Bytes[static_cast<std::size_t>(c.Position)]);
  }
}

// From the end, -1 gives 1000 - 1 = 999. Going to 5 - 6 = -1 and using the unknown origin 3 are
// both refused with -1.
INSTANTIATE_TEST_SUITE_P(Origins, BackgroundSoundSeekTest,
                         ::testing::Values(TSeekCase{0, 417, 0, 417}, TSeekCase{100, 17, 1, 117},
                                           TSeekCase{100, -100, 1, 0}, TSeekCase{0, -1, 2, 999},
                                           TSeekCase{0, 0, 2, 1000}, TSeekCase{5, -6, 1, -1},
                                           TSeekCase{5, 1, 3, -1}));

TEST_F(BackgroundSoundStreamTest, RestartGoesBackToTheFirstByteAndSizeIsTheFiles) {
  std::int32_t res = 0;
  // Moved away first: position 600 holds 104, so staying there could not pass for the first byte,
  // 0.
  Sound->Mpeg3PlayerSeekStream(Context, 600, 0, res);
  bool restarted = false;
  Sound->Mpeg3PlayerRestartStream(Context, restarted);
  EXPECT_TRUE(restarted);
  std::uint8_t byte = 0;
  std::int32_t read = 0;
  bool ok = false;
  Sound->Mpeg3PlayerReadStream(Context, &byte, 1, read, ok);
  EXPECT_EQ(byte, Bytes[0]);
  std::int32_t size = 0;
  Sound->Mpeg3PlayerGetStreamSize(Context, size);
  EXPECT_EQ(size, 1000);
}

}  // namespace
}  // namespace sv
