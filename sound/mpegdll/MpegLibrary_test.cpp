// The real decoder library, loaded the way the player loads it, decoding
// fixture MP3s made at test time (sox, lame) into PCM WAVE files.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/MpegLibrary.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

struct TLibrary : TMpegEntryPoints {
  void* Handle = nullptr;
  bool AllBound = false;  // every one of the nineteen names was found
};

// Loaded at the first call and left loaded, so the player inside keeps its state from test to
// test; SetUp and TearDown bring it back to a known one.
TLibrary& Lib() {
  static TLibrary lib = [] {
    TLibrary l;
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and RTLD_LOCAL
    // keeps names as common as Open and Close out of the global symbol scope.
    l.Handle = dlopen(SV_MPEGDLL_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!l.Handle) return l;
    l.AllBound = BindMpegEntryPoints(l, [&](const char* name) { return dlsym(l.Handle, name); });
    return l;
  }();
  return lib;
}

struct TWave {
  int Channels = 0;
  int Rate = 0;
  std::vector<std::uint8_t> Data;
  // 352800 bytes of stereo are 88200 frames. Zero channels, the sign of an unread file, give 0
  // instead of a division by zero.
  std::size_t Frames() const { return Channels ? Data.size() / (2u * static_cast<unsigned>(Channels)) : 0; }
};

// Little-endian, taken from the last byte down: 44 AC 00 00 gives 0xAC44, which is 44100. At most
// four bytes fit, and the caller checks that they lie inside b.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// A file that cannot be opened gives an empty vector, which ReadWave turns into a TWave with no
// channels.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A RIFF WAVE file with 16-bit PCM: walks the chunks, bounds checked.
TWave ReadWave(const fs::path& path) {
  std::vector<std::uint8_t> b = ReadAll(path);
  TWave wave;
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return wave;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    std::string id(b.begin() + static_cast<std::ptrdiff_t>(at),
                   b.begin() + static_cast<std::ptrdiff_t>(at + 4));
    std::size_t size = Le(b, at + 4, 4);
    std::size_t body = at + 8;
    std::size_t end = std::min(b.size(), body + size);
    if (id == "fmt " && end >= body + 16) {
      wave.Channels = static_cast<int>(Le(b, body + 2, 2));
      wave.Rate = static_cast<int>(Le(b, body + 4, 4));
    } else if (id == "data") {
      wave.Data.assign(b.begin() + static_cast<std::ptrdiff_t>(body),
                       b.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // RIFF chunks start at even offsets: a body of 5 bytes is followed by a pad byte that its size
    // leaves out.
    at = body + size + (size & 1);
  }
  return wave;
}

bool RunTool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits for the library's end flag; bounded, so a playback thread that never
// ends fails the test instead of hanging it.
bool WaitForEnd(const std::uint8_t& flag, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto until = std::chrono::steady_clock::now() + limit;
  // Read atomically because the playback thread stores the byte from the library's side. C++20's
  // atomic_ref takes no const object, hence the cast; the flag itself must not be const.
  while (std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(flag)).load() == 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct TFixtureFormat {
  int Rate;
  int Channels;
  const char* Seconds;
  std::size_t Frames;  // what sox writes
  const char* Khz;     // the rate for lame, which would resample otherwise
};

// Frames is Rate times Seconds, as in 22050 times 1.3 = 28665. The middle entry covers mono and
// the shorter frames of the lower rates. The first one also serves the tests that take no
// parameter.
const TFixtureFormat kFormats[] = {
    {44100, 2, "2", 88200, "44.1"},
    {22050, 1, "1.3", 28665, "22.05"},
    {48000, 2, "0.7", 33600, "48"},
};

class MpegLibraryTest : public ::testing::Test {
 public:
  static std::string Name(const TFixtureFormat& f) {
    return "tone_" + std::to_string(f.Rate) + "_" + std::to_string(f.Channels);
  }

 protected:
  // GoogleTest calls this once per suite, so each class derived from this one gets its own
  // directory and its own encoding of the files.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/sv_mpegdll_XXXXXX";
    if (!mkdtemp(pattern)) return;
    Dir = pattern;
    for (const auto& f : kFormats) {
      std::string base = (Dir / Name(f)).string();
      // The bit rate of 128 is what GetBitrate must report later. The resample option names the
      // source's own rate, which keeps lame from choosing another and changing the frame count.
      if (!RunTool("sox -n -r " + std::to_string(f.Rate) + " -c " + std::to_string(f.Channels) + " -b 16 " +
                   base + ".wav synth " + f.Seconds + " sine 440") ||
          !RunTool(std::string("lame --quiet -b 128 --resample ") + f.Khz + " " + base + ".wav " + base +
                   ".mp3"))
        return;
    }
    Ready = true;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!Dir.empty()) fs::remove_all(Dir, ignored);
  }
  void SetUp() override {
    // A library that does not load fails the test, while missing tools skip it, so a machine
    // without sox or lame reports no false failure.
    ASSERT_TRUE(Lib().Handle) << dlerror();
    if (!Ready) GTEST_SKIP() << "sox and lame are needed to make the fixtures";
    ASSERT_NE(Lib().init(), 0);
    ASSERT_EQ(Lib().LastError(), 0);
  }
  // GoogleTest also runs this after a failed or skipped SetUp. deinit joins a playback that a
  // failed test left going, which has to happen while Flag, a member of the test, still exists.
  void TearDown() override {
    if (Lib().deinit) Lib().deinit();
    Lib().LastError();
  }

  // Plays an open stream into path and waits for its end.
  void PlayToFile(const fs::path& path, std::int32_t start = 0, std::int32_t end = 0) {
    ASSERT_EQ(Lib().SetOutputDevice(kMpegDevicePcmFile, path.string().c_str()), 0);
    ASSERT_EQ(Lib().LastError(), 0);
    ASSERT_EQ(Lib().Play(start, end, &Flag), 0);
    ASSERT_EQ(Lib().LastError(), 0);
    ASSERT_TRUE(WaitForEnd(Flag));
  }

  static inline fs::path Dir;
  static inline bool Ready = false;
  // Not zero at the start, so WaitForEnd waits only if Play has cleared it.
  std::uint8_t Flag = 0xEE;
};

TEST_F(MpegLibraryTest, ExportsAllNineteenEntryPoints) {
  EXPECT_TRUE(Lib().AllBound);
}

class MpegLibraryFormatTest : public MpegLibraryTest, public ::testing::WithParamInterface<TFixtureFormat> {};

TEST_P(MpegLibraryFormatTest, DecodesTheSourcesDurationWithinOneFrame) {
  const TFixtureFormat& f = GetParam();
  fs::path mp3 = Dir / (Name(f) + ".mp3");
  fs::path out = Dir / (Name(f) + "_file.wav");
  ASSERT_EQ(
      Lib().Open(mp3.string().c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(Lib().LastError(), 0);
  // One MPEG frame: 1152 samples (576 below 32 kHz).
  const std::size_t frame = f.Rate < 32000 ? 576 : 1152;
  const double frameMs = 1000.0 * static_cast<double>(frame) / f.Rate;
  const double sourceMs = 1000.0 * static_cast<double>(f.Frames) / f.Rate;
  EXPECT_NEAR(Lib().GetLength(), sourceMs, frameMs);
  EXPECT_EQ(Lib().GetFrequency(), f.Rate);
  EXPECT_EQ(Lib().GetLayer(), 3);
  PlayToFile(out);
  EXPECT_NE(Flag, 0);
  EXPECT_NEAR(Lib().GetCurrentPos(), sourceMs, frameMs);
  // Close comes before the file is read: the output closes with the stream, and until then the
  // file may be incomplete.
  ASSERT_EQ(Lib().Close(), 0);
  ASSERT_EQ(Lib().LastError(), 0);
  TWave wave = ReadWave(out);
  EXPECT_EQ(wave.Rate, f.Rate);
  EXPECT_EQ(wave.Channels, f.Channels);
  // MP3 holds whole frames, and 88200 samples are 76.56 of them, so the count may differ by up to
  // one frame.
  EXPECT_NEAR(static_cast<double>(wave.Frames()), static_cast<double>(f.Frames), static_cast<double>(frame));
}

// The same stream through the six callbacks, user pointer first.
struct TCallbackFile {
  std::FILE* File = nullptr;
  std::string Path;
  bool Nonseekable = false;
  int Opens = 0, Closes = 0, Restarts = 0;
  // While closed, reads wait (bounded) until the gate opens.
  std::mutex Lock;
  // One condition for both directions: CbRead announces Reading, and the test announces GateOpen.
  std::condition_variable Changed;
  bool GateOpen = true;
  bool Reading = false;
};

void SV_MPEG_CALL CbOpen(void* user, TMpegBool* nonseekable, void** context) {
  auto* f = static_cast<TCallbackFile*>(user);
  f->File = std::fopen(f->Path.c_str(), "rb");
  ++f->Opens;
  *nonseekable = f->Nonseekable ? 1 : 0;
  *context = f->File;
}
void SV_MPEG_CALL CbClose(void* user, void* context) {
  auto* f = static_cast<TCallbackFile*>(user);
  // Counted before the null check, so each open has its close in the counts even when there was no
  // file.
  ++f->Closes;
  if (context) std::fclose(static_cast<std::FILE*>(context));
}
void SV_MPEG_CALL CbRestart(void* user, void* context, TMpegBool* res) {
  ++static_cast<TCallbackFile*>(user)->Restarts;
  *res = std::fseek(static_cast<std::FILE*>(context), 0, SEEK_SET) == 0 ? 1 : 0;
}
void SV_MPEG_CALL CbRead(void* user, void* context, void* buffer, std::int32_t toRead, std::int32_t* read,
                         TMpegBool* res) {
  // The end of the file shows as a count below toRead, down to 0, with res still 1.
  auto* f = static_cast<TCallbackFile*>(user);
  {
    std::unique_lock<std::mutex> lock(f->Lock);
    f->Reading = true;
    f->Changed.notify_all();
    // Bounded, so a test that ends early with the gate shut cannot hang the library's join for
    // good.
    f->Changed.wait_for(lock, std::chrono::seconds(10), [f] { return f->GateOpen; });
  }
  *read = static_cast<std::int32_t>(
      std::fread(buffer, 1, static_cast<std::size_t>(toRead), static_cast<std::FILE*>(context)));
  *res = 1;
}
void SV_MPEG_CALL CbSeek(void*, void* context, std::int32_t distance, std::int32_t moveMethod,
                         std::int32_t* res) {
  auto* file = static_cast<std::FILE*>(context);
  // 0, 1 and 2 follow the Win32 order of begin, current and end. The answer is the new position,
  // or -1.
  int origin = moveMethod == 0 ? SEEK_SET : moveMethod == 1 ? SEEK_CUR : SEEK_END;
  *res = std::fseek(file, distance, origin) == 0 ? static_cast<std::int32_t>(std::ftell(file)) : -1;
}
void SV_MPEG_CALL CbSize(void*, void* context, std::int32_t* res) {
  auto* file = static_cast<std::FILE*>(context);
  // The size is measured by going to the end; without the way back the next read would find
  // nothing.
  long here = std::ftell(file);
  std::fseek(file, 0, SEEK_END);
  *res = static_cast<std::int32_t>(std::ftell(file));
  std::fseek(file, here, SEEK_SET);
}

// A non-zero fromStream makes the library ignore the file name. The address of file is the user
// pointer of all later callbacks, so it has to live until Close or deinit.
std::int32_t OpenThroughCallbacks(TCallbackFile& file) {
  return Lib().Open(nullptr, 1, &CbOpen, &CbClose, &CbRestart, &CbRead, &CbSeek, &CbSize, &file);
}

TEST_P(MpegLibraryFormatTest, StreamModeGivesTheSameSamplesAsFileMode) {
  const TFixtureFormat& f = GetParam();
  fs::path mp3 = Dir / (Name(f) + ".mp3");
  fs::path byName = Dir / (Name(f) + "_name.wav");
  fs::path byStream = Dir / (Name(f) + "_stream.wav");
  Lib().Open(mp3.string().c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(Lib().LastError(), 0);
  PlayToFile(byName);
  Lib().Close();

  TCallbackFile file;
  file.Path = mp3.string();
  OpenThroughCallbacks(file);
  ASSERT_EQ(Lib().LastError(), 0);
  EXPECT_EQ(file.Opens, 1);
  PlayToFile(byStream);
  Lib().Close();
  ASSERT_EQ(Lib().LastError(), 0);
  EXPECT_EQ(file.Closes, 1);

  TWave a = ReadWave(byName);
  TWave b = ReadWave(byStream);
  // Two empty files would compare equal, so emptiness is ruled out first.
  ASSERT_FALSE(a.Data.empty());
  EXPECT_EQ(a.Rate, b.Rate);
  EXPECT_EQ(a.Channels, b.Channels);
  // Compared as a bool, so a mismatch prints the two sizes and not the bytes themselves.
  EXPECT_TRUE(a.Data == b.Data) << a.Data.size() << " vs " << b.Data.size() << " bytes";
}

TEST_P(MpegLibraryFormatTest, NonseekableStreamRestartsThroughItsCallback) {
  const TFixtureFormat& f = GetParam();
  fs::path out = Dir / (Name(f) + "_nonseekable.wav");
  TCallbackFile file;
  file.Path = (Dir / (Name(f) + ".mp3")).string();
  file.Nonseekable = true;
  OpenThroughCallbacks(file);
  ASSERT_EQ(Lib().LastError(), 0);
  // Works although the stream cannot seek: a new decoder stands at sample 0, and Play from there
  // needs no seek.
  PlayToFile(out);
  // A start position needs seeking, which this stream cannot do.
  EXPECT_EQ(Lib().Play(100, 0, &Flag), -1);
  EXPECT_EQ(Lib().LastError(), kMpegNonSeekable);
  // The seek was refused before the output was touched, so the file of the first pass is still
  // open and this pass is appended to it. The rewind goes through CbRestart.
  Lib().Restart();
  ASSERT_EQ(Lib().LastError(), 0);
  ASSERT_TRUE(WaitForEnd(Flag));
  EXPECT_GE(file.Restarts, 1);
  Lib().Close();
  TWave wave = ReadWave(out);
  // Both passes are in the file, each of the source's length within a frame.
  const double frame = f.Rate < 32000 ? 576 : 1152;
  EXPECT_NEAR(static_cast<double>(wave.Frames()), 2.0 * static_cast<double>(f.Frames), 2 * frame);
}

INSTANTIATE_TEST_SUITE_P(Formats, MpegLibraryFormatTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return MpegLibraryTest::Name(info.param); });

TEST_F(MpegLibraryTest, RestartAfterTheEndPlaysAgainIntoTheSameFile) {
  const TFixtureFormat& f = kFormats[0];
  fs::path out = Dir / "twice.wav";
  Lib().Open((Dir / (Name(f) + ".mp3")).string().c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr);
  ASSERT_EQ(Lib().LastError(), 0);
  PlayToFile(out);
  // The library marks the thread as finished before it sets the flag, so after WaitForEnd the mode
  // is reliably 1 and not 2.
  EXPECT_EQ(Lib().GetPlayerMode(), 1);
  Lib().Restart();
  ASSERT_EQ(Lib().LastError(), 0);
  // Restart clears Flag before it returns, so this waits for the second end and cannot be
  // satisfied by the first.
  ASSERT_TRUE(WaitForEnd(Flag));
  Lib().Close();
  TWave wave = ReadWave(out);
  std::size_t half = wave.Data.size() / 2;
  ASSERT_GT(half, 0u);
  // Equal halves show that decoding after a rewind gives the same bytes as after an open, with
  // nothing lost or added between the passes.
  EXPECT_TRUE(std::equal(wave.Data.begin(), wave.Data.begin() + static_cast<std::ptrdiff_t>(half),
                         wave.Data.begin() + static_cast<std::ptrdiff_t>(half)));
}

TEST_F(MpegLibraryTest, RestartOfANewStreamLeavesThePreviousStreamsFlagAlone) {
  const TFixtureFormat& f = kFormats[0];
  const std::string track = (Dir / (Name(f) + ".mp3")).string();
  Lib().Open(track.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(Lib().LastError(), 0);
  PlayToFile(Dir / "first.wav");
  // The caller is done with that stream and uses the byte for something else.
  Flag = 0x55;
  Lib().Open(track.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(Lib().LastError(), 0);
  // This stream has had no Play of its own, so the library has to use its internal flag.
  Lib().Restart();
  EXPECT_EQ(Lib().LastError(), 0);
  EXPECT_EQ(Flag, 0x55) << "Restart cleared the flag of a stream it no longer plays";
  // Close ends the playback thread, which marks its end in its flag.
  Lib().Close();
  EXPECT_EQ(Flag, 0x55) << "the restarted playback's end was written into the previous stream's flag";
}

TEST_F(MpegLibraryTest, StartAndEndPositionsCutThePass) {
  const TFixtureFormat& f = kFormats[0];
  fs::path out = Dir / "cut.wav";
  Lib().Open((Dir / (Name(f) + ".mp3")).string().c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr);
  ASSERT_EQ(Lib().LastError(), 0);
  PlayToFile(out, 500, 1500);
  Lib().Close();
  TWave wave = ReadWave(out);
  EXPECT_NEAR(static_cast<double>(wave.Frames()), f.Rate * 1.0, 1152.0);
}

TEST_F(MpegLibraryTest, PauseHoldsThePlaybackThreadUntilResumed) {
  TCallbackFile file;
  file.Path = (Dir / (Name(kFormats[0]) + ".mp3")).string();
  OpenThroughCallbacks(file);
  ASSERT_EQ(Lib().LastError(), 0);
  {
    // The gate shuts after Open, because opening reads the stream as well. Lowering Reading makes
    // the wait below answer to a read by the playback and not to one from Open.
    std::lock_guard<std::mutex> lock(file.Lock);
    file.GateOpen = false;
    file.Reading = false;
  }
  ASSERT_EQ(Lib().SetOutputDevice(kMpegDevicePcmFile, (Dir / "paused.wav").string().c_str()), 0);
  ASSERT_EQ(Lib().Play(0, 0, &Flag), 0);
  ASSERT_EQ(Lib().LastError(), 0);
  {
    std::unique_lock<std::mutex> lock(file.Lock);
    // Once a read is under way the playback thread is held in its decode, so the modes checked
    // next do not depend on timing.
    ASSERT_TRUE(file.Changed.wait_for(lock, std::chrono::seconds(10), [&] { return file.Reading; }));
  }
  EXPECT_EQ(Lib().GetPlayerMode(), 2);
  // Pause and GetPlayerMode do not take the decode lock. GetLayer or GetBitrate would block here
  // until the gate opens or its wait runs out.
  Lib().Pause(0);
  EXPECT_EQ(Lib().LastError(), 0);
  EXPECT_EQ(Lib().GetPlayerMode(), 3);
  {
    std::lock_guard<std::mutex> lock(file.Lock);
    file.GateOpen = true;
  }
  file.Changed.notify_all();
  // The released thread may finish its chunk, but must then wait in the pause: the mode stays 3
  // and the end flag 0.
  EXPECT_EQ(Lib().GetPlayerMode(), 3);
  EXPECT_EQ(std::atomic_ref<std::uint8_t>(Flag).load(), 0);
  Lib().Pause(1);
  EXPECT_EQ(Lib().LastError(), 0);
  ASSERT_TRUE(WaitForEnd(Flag));
  // Pausing what has ended is the wrong mode.
  Lib().Pause(0);
  EXPECT_EQ(Lib().LastError(), kMpegIncorrectMode);
  Lib().Close();
  EXPECT_EQ(Lib().LastError(), 0);
}

TEST_F(MpegLibraryTest, CloseStopsAPlaybackInProgress) {
  TCallbackFile file;
  file.Path = (Dir / (Name(kFormats[0]) + ".mp3")).string();
  OpenThroughCallbacks(file);
  ASSERT_EQ(Lib().LastError(), 0);
  ASSERT_EQ(Lib().SetOutputDevice(kMpegDevicePcmFile, (Dir / "stopped.wav").string().c_str()), 0);
  {
    std::lock_guard<std::mutex> lock(file.Lock);
    file.GateOpen = false;
  }
  Lib().Play(0, 0, &Flag);
  {
    std::unique_lock<std::mutex> lock(file.Lock);
    ASSERT_TRUE(file.Changed.wait_for(lock, std::chrono::seconds(10), [&] { return file.Reading; }));
    // Opened before Close, which joins the playback thread and would otherwise sit out the read's
    // ten seconds.
    file.GateOpen = true;
  }
  file.Changed.notify_all();
  Lib().Close();
  EXPECT_EQ(Lib().LastError(), 0);
  // The join inside Close comes after the thread's last store, so the flag can be tested without
  // waiting.
  EXPECT_NE(std::atomic_ref<std::uint8_t>(Flag).load(), 0);
  EXPECT_EQ(file.Closes, 1);
  EXPECT_EQ(Lib().GetPlayerMode(), 0);
}

struct TCodeCase {
  const char* Name;
  std::function<std::int32_t()> Call;
  std::int32_t Code;
};

class MpegLibraryCodeTest : public MpegLibraryTest, public ::testing::WithParamInterface<TCodeCase> {};

TEST_P(MpegLibraryCodeTest, LeavesItsCodeForLastError) {
  // The result is dropped, since a refusal is 0 for some calls and -1 for others; the code alone
  // is compared.
  GetParam().Call();
  EXPECT_EQ(Lib().LastError(), GetParam().Code);
  // Reading cleared it.
  EXPECT_EQ(Lib().LastError(), 0);
}

// Each case runs after SetUp's init and with no stream, so the init here is the second one. The
// names become test names and so must be unique and made of letters, digits or underscores.
// Priorities set here outlast deinit.
INSTANTIATE_TEST_SUITE_P(
    WithoutAStream, MpegLibraryCodeTest,
    ::testing::Values(
        TCodeCase{"SecondInit", [] { return Lib().init(); }, kMpegIncorrectMode},
        TCodeCase{"PlayUnopened",
                  [] {
                    // Play is refused before it keeps the pointer, so a local that dies with the
                    // lambda will do.
                    std::uint8_t f = 0;
                    return Lib().Play(0, 0, &f);
                  },
                  kMpegIncorrectMode},
        TCodeCase{"CloseUnopened", [] { return Lib().Close(); }, kMpegIncorrectMode},
        TCodeCase{"RestartUnopened", [] { return Lib().Restart(); }, kMpegIncorrectMode},
        TCodeCase{"PauseUnopened", [] { return Lib().Pause(0); }, kMpegIncorrectMode},
        TCodeCase{"LengthUnopened", [] { return Lib().GetLength(); }, kMpegIncorrectMode},
        TCodeCase{"PositionUnopened", [] { return Lib().GetCurrentPos(); }, kMpegIncorrectMode},
        TCodeCase{"PcmFileWithoutName", [] { return Lib().SetOutputDevice(2, ""); }, kMpegOutputError},
        TCodeCase{"PcmFileNullName", [] { return Lib().SetOutputDevice(2, nullptr); }, kMpegOutputError},
        TCodeCase{"UnknownDevice", [] { return Lib().SetOutputDevice(1, "x.wav"); }, kMpegOutputError},
        TCodeCase{"WaveMapper", [] { return Lib().SetOutputDevice(0, nullptr); }, kMpegOk},
        TCodeCase{"PriorityOutsideTheSeven", [] { return Lib().SetPriority(3); }, kMpegIncorrectMode},
        TCodeCase{"PriorityIdle", [] { return Lib().SetPriority(-15); }, kMpegOk},
        TCodeCase{"PriorityHighest", [] { return Lib().SetPriority(2); }, kMpegOk},
        TCodeCase{"PriorityTimeCritical", [] { return Lib().SetPriority(15); }, kMpegOk},
        TCodeCase{"OpenMissingFile",
                  [] {
                    return Lib().Open("/nonexistent/x.mp3", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
                  },
                  kMpegStreamError},
        TCodeCase{"OpenNullName",
                  [] {
                    return Lib().Open(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
                  },
                  kMpegStreamError},
        TCodeCase{"OpenStreamWithoutCallbacks",
                  [] {
                    return Lib().Open(nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
                  },
                  kMpegStreamError},
        TCodeCase{"Stop", [] { return Lib().Stop(); }, kMpegIncorrectMode},
        TCodeCase{"Seek", [] { return Lib().Seek(100); }, kMpegIncorrectMode},
        TCodeCase{"ResetPlayerMode", [] { return Lib().ResetPlayerMode(); }, kMpegOk},
        TCodeCase{"GetPlayerMode", [] { return Lib().GetPlayerMode(); }, kMpegOk}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MpegLibraryTest, UnusedEntryPointsAreHarmlessOnAnOpenStream) {
  fs::path mp3 = Dir / (Name(kFormats[0]) + ".mp3");
  Lib().Open(mp3.string().c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(Lib().LastError(), 0);
  EXPECT_EQ(Lib().GetFrequency(), 44100);
  EXPECT_EQ(Lib().GetBitrate(), 128);
  EXPECT_EQ(Lib().GetLayer(), 3);
  EXPECT_EQ(Lib().GetPlayerMode(), 1);
  EXPECT_EQ(Lib().ResetPlayerMode(), 0);
  // Allowed because nothing plays. 1000 ms become sample 44100 and convert back to 1000 with no
  // rounding loss.
  EXPECT_EQ(Lib().Seek(1000), 0);
  EXPECT_EQ(Lib().LastError(), 0);
  EXPECT_EQ(Lib().GetCurrentPos(), 1000);
  EXPECT_EQ(Lib().Stop(), 0);
  EXPECT_EQ(Lib().LastError(), 0);
  Lib().Close();
  EXPECT_EQ(Lib().LastError(), 0);
}

TEST_F(MpegLibraryTest, DeinitClosesAnOpenStreamAndAllowsAnotherInit) {
  TCallbackFile file;
  file.Path = (Dir / (Name(kFormats[0]) + ".mp3")).string();
  OpenThroughCallbacks(file);
  ASSERT_EQ(Lib().LastError(), 0);
  Lib().deinit();
  EXPECT_EQ(file.Closes, 1);
  EXPECT_EQ(Lib().GetPlayerMode(), 0);
  EXPECT_NE(Lib().init(), 0);
  EXPECT_EQ(Lib().LastError(), 0);
}

// Bytes that are no MPEG audio; each must give "Input stream error" at Open.
struct TCorruptCase {
  const char* Name;
  // A function and not a vector: some cases are cut from files that exist only once the suite is
  // set up, long after the cases are registered.
  std::function<std::vector<std::uint8_t>(const fs::path& dir)> Bytes;
};

std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) {
    // Unsigned arithmetic wraps, and a given seed gives the same bytes on each run, so a failure
    // can be repeated.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

class MpegLibraryCorruptTest : public MpegLibraryTest, public ::testing::WithParamInterface<TCorruptCase> {};

TEST_P(MpegLibraryCorruptTest, OpenGivesInputStreamError) {
  fs::path path = Dir / (std::string(GetParam().Name) + ".mp3");
  std::vector<std::uint8_t> bytes = GetParam().Bytes(Dir);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  for (int viaStream = 0; viaStream < 2; ++viaStream) {
    TCallbackFile file;
    file.Path = path.string();
    if (viaStream)
      OpenThroughCallbacks(file);
    else
      Lib().Open(path.string().c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Lib().LastError(), kMpegStreamError) << (viaStream ? "stream" : "file");
    EXPECT_EQ(Lib().GetPlayerMode(), 0);
    // A refused stream must be closed as often as it was opened. In the file round both counts are
    // 0.
    EXPECT_EQ(file.Opens, file.Closes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MpegLibraryCorruptTest,
    ::testing::Values(
        TCorruptCase{"Empty", [](const fs::path&) { return std::vector<std::uint8_t>{}; }},
        TCorruptCase{"Text",
                     [](const fs::path&) {
                       std::string t = "This is not an MPEG stream.\n";
                       return std::vector<std::uint8_t>(t.begin(), t.end());
                     }},
        TCorruptCase{"Zeros", [](const fs::path&) { return std::vector<std::uint8_t>(65536, 0); }},
        TCorruptCase{"Noise", [](const fs::path&) { return Noise(262144, 1); }},
        TCorruptCase{"OtherNoise", [](const fs::path&) { return Noise(100003, 77); }},
        TCorruptCase{"FrameSyncs",
                     [](const fs::path&) {
                       // Sync words everywhere, and no valid frame behind any.
                       std::vector<std::uint8_t> b(65536, 0xFF);
                       return b;
                     }},
        TCorruptCase{"PcmWave", [](const fs::path& dir) { return ReadAll(dir / "tone_44100_2.wav"); }},
        TCorruptCase{"FirstBytesOnly",
                     [](const fs::path& dir) {
                       auto b = ReadAll(dir / "tone_44100_2.mp3");
                       // min keeps resize from padding a short file with zeros. A frame of 128
                       // kbit/s at 44.1 kHz takes 417 or 418 bytes, so 100 bytes hold no complete
                       // one.
                       b.resize(std::min<std::size_t>(b.size(), 100));
                       return b;
                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MpegLibraryTest, StreamBrokenMidWayEndsWithoutHanging) {
  std::vector<std::uint8_t> bytes = ReadAll(Dir / "tone_44100_2.mp3");
  ASSERT_GT(bytes.size(), 4000u);
  std::vector<std::uint8_t> noise = Noise(bytes.size() / 2, 5);
  // Noise replaces the bytes from one quarter to three quarters: in a file of 32000 bytes, 8000 up
  // to 23999. The start stays intact and so does the last quarter.
  std::copy(noise.begin(), noise.end(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 4));
  fs::path path = Dir / "broken.mp3";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Lib().Open(path.string().c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::int32_t code = Lib().LastError();
  ASSERT_TRUE(code == kMpegOk || code == kMpegStreamError) << code;
  if (code == kMpegOk) {
    // A decode error ends the loop in the playback thread, which still sets the flag; the bounded
    // wait in here would catch a hang.
    PlayToFile(Dir / "broken.wav");
    Lib().Close();
    EXPECT_EQ(Lib().LastError(), 0);
  }
}

}  // namespace
}  // namespace sv
