/*
 * Checks the data file readers, the path rules, the sound and library extraction and the pack
 * writer, mostly on files that TDataFilePack generates in a temporary directory. A fake system
 * supplies the executable path, the system directory and the resources. Extraction works through
 * two globals, SoundEntryIndex and SoundFilePath: PrepareSoundFile sets the index and returns the
 * path, the caller stores the path, and ExtractSound then uses both. The later tests damage good
 * files at fixed byte offsets and expect a stream error, with the data file itself unchanged.
 */
#include "datafile/DataFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <random>

#include "datafile/DataFilePack.h"
#include "tests/support/FakeSystem.h"

namespace sv {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Byte i is seed + 7 * i, cut to 8 bits: seed 3 gives 3, 10, 17. Different seeds differ from the
// first byte on, so a payload taken from the wrong entry shows up in a comparison.
std::vector<std::uint8_t> Payload(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed + i * 7);
  return bytes;
}

// Reserved and NameTail keep their defaults, so the entry's first four bytes and the bytes after
// the name are stored as zeros.
TPackItem Item(const std::string& name, std::size_t size, std::uint8_t seed) {
  return TPackItem{name, Payload(size, seed)};
}

// A pack with `images` pictures and `sounds` sounds, each payload distinct.
TDataFilePack MakePack(int images, int sounds) {
  TDataFilePack pack;
  // Sizes differ as well as contents. MakePack(2, 1) has payloads of 100, 101 and 300 bytes at
  // offsets 1396, 1496 and 1597, which makes a file of 1897 bytes.
  for (int i = 0; i < images; ++i)
    pack.Pictures.push_back(
        Item("picture" + std::to_string(i) + ".jpg", 100 + std::size_t(i), std::uint8_t(i)));
  for (int i = 0; i < sounds; ++i)
    pack.Sounds.push_back(
        Item("sound" + std::to_string(i) + ".wav", 300 + std::size_t(i), std::uint8_t(50 + i)));
  return pack;
}

MediaEntry EntryNamed(std::string_view name) {
  MediaEntry entry;
  entry.FileName.SetText(name);
  return entry;
}

// ---- Path rules, with the saver's own Windows paths ----

TEST(PathRules, DataFilePath) {
  struct TCase {
    const char* Exe;
    const char* SystemDir;
    const char* Expected;
  };
  // These strings must outlive the table, which keeps their c_str() pointers. The directory is 244
  // characters long and the expected path 254.
  const std::string longDir = "C:\\" + std::string(120, 'd') + "\\" + std::string(120, 'e');
  const std::string longExpected = longDir + "\\Beach.vyr";
  // The base name ends at the first dot after the directory part, so my.photos.scr gives my.
  // Without such a dot the base is empty and the result is just .vyr, even when a directory such
  // as Savers.d contains one. A drive colon ends the directory part too.
  const TCase cases[] = {
      {"C:\\Savers\\Beach.scr", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\SYSTEM\\Beach.vyr"},
      {"C:\\Savers\\my.photos.scr", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\SYSTEM\\my.vyr"},
      {"C:\\Savers\\nodot", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\SYSTEM\\.vyr"},
      {"C:Beach.SCR", "C:\\WINDOWS\\system32", "C:\\WINDOWS\\system32\\Beach.vyr"},
      {"C:\\Program Files\\Beach Scenes.scr", "C:\\windows\\system32",
       "C:\\windows\\system32\\Beach Scenes.vyr"},
      // The system interface hands over the long name; a short one as given
      // would name another data file, which is why it must not.
      {"C:\\SAVERS~1\\Beach Scenes.scr", "C:\\windows\\syswow64", "C:\\windows\\syswow64\\Beach Scenes.vyr"},
      {"C:\\SAVERS~1\\BEACHS~1.SCR", "C:\\windows\\syswow64", "C:\\windows\\syswow64\\BEACHS~1.vyr"},
      {"C:\\Savers.d\\Beach", "C:\\W", "C:\\W\\.vyr"},
      {"C:\\Savers\\Beach.scr", longDir.c_str(), longExpected.c_str()},
  };
  // DataFilePath takes no arguments and gets its answers from the fake, which must therefore be
  // alive during the call. The backslash separator lets the Windows paths be tested on a host with
  // another separator.
  TFakeSystem system;
  system.FSeparator = '\\';
  for (const TCase& c : cases) {
    system.FExecutablePath = c.Exe;
    system.FSystemDirectory = c.SystemDir;
    EXPECT_EQ(DataFilePath(), c.Expected) << c.Exe;
  }
}

TEST(PathRules, DataFilePathKeepsEveryCharacterOfALongPath) {
  TFakeSystem system;
  system.FSeparator = '\\';
  system.FExecutablePath = "C:\\Savers\\Beach.scr";
  system.FSystemDirectory = "C:\\" + std::string(300, 's');
  std::string path = DataFilePath();
  // The full path has 3 + 300 + 10 = 313 characters; the comparison below would expose a cut at
  // some fixed buffer size.
  EXPECT_GT(path.size(), 300u);
  EXPECT_EQ(path, system.FSystemDirectory + "\\Beach.vyr");
}

TEST(PathRules, CurrentMediaPathAndDecoderLibrary) {
  // Here the extension starts at the last dot, unlike the base name of the data file, so x.tar.MID
  // gives .MID. Its case is kept, trailing blanks are dropped, and a name without a dot gives a
  // path without an extension.
  const std::pair<const char*, const char*> cases[] = {
      {"Song.Mp3", "C:\\WINDOWS\\SYSTEM\\vyrcurrf.Mp3"},  {"Song.wav  ", "C:\\WINDOWS\\SYSTEM\\vyrcurrf.wav"},
      {"song.mp3 ", "C:\\WINDOWS\\SYSTEM\\vyrcurrf.mp3"}, {"music", "C:\\WINDOWS\\SYSTEM\\vyrcurrf"},
      {"x.tar.MID", "C:\\WINDOWS\\SYSTEM\\vyrcurrf.MID"},
  };
  TFakeSystem system;
  system.FSeparator = '\\';
  system.FSystemDirectory = "C:\\WINDOWS\\SYSTEM";
  for (auto [name, expected] : cases) EXPECT_EQ(CurrentMediaPath(EntryNamed(name)), expected) << name;
  EXPECT_EQ(DecoderLibraryPath(), "C:\\WINDOWS\\SYSTEM\\Mpegdll.dll");
}

TEST(PathRules, HostileExtensionsStayOneFileInTheSystemDirectory) {
  // A backslash or colon after the last dot means there is no extension, while a forward slash is
  // merely removed: a./etc/passwd becomes .etcpasswd. Control characters, bytes from 127 up and
  // characters Windows forbids in names are dropped, then trailing dots and blanks. One literal is
  // split after \x1f because the following 3 would otherwise be read as part of the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"a./etc/passwd", ".etcpasswd"},
      {"a.mp3/../../boot.ini", ".ini"},
      {"x./..", ""},
      {"a.mp3/", ".mp3"},
      {"a.mp3\\..\\evil", ""},
      {"a.mp3:stream", ""},
      {"a.\"<mp3>|?*\"", ".mp3"},
      {std::string("a.m\x01p\x1f"
                   "3\x7f"),
       ".mp3"},
      {std::string("a.mp3\xE9\xFF"), ".mp3"},
      {"a. /wav", ". wav"},
      {"a.wav. . .", ""},
      {"a.wav...", ""},
      {"Song.", ""},
      {"a.m p3", ".m p3"},
      {std::string("a.\tmp3\n"), ".mp3"},
      {"a.//", ""},
  };
  TFakeSystem system;
  system.FSeparator = '\\';
  system.FSystemDirectory = "C:\\windows\\system32";
  const std::string prefix = "C:\\windows\\system32\\vyrcurrf";
  for (const auto& [name, ext] : cases) {
    SCOPED_TRACE(name);
    std::string path = CurrentMediaPath(EntryNamed(name));
    EXPECT_EQ(path, prefix + ext);
    ASSERT_THAT(path, StartsWith(prefix));
    std::string tail = path.substr(prefix.size());
    // This repeats the rule independently of the expected strings. The range test must come before
    // strchr, which would also find a zero character, at the terminator of its list.
    for (char c : tail) {
      auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 32 && u < 127 && !std::strchr("<>:\"/\\|?*", c)) << int(u);
    }
    // Windows strips trailing dots and spaces from file names, so a path ending in one would name
    // a different file from the one it spells.
    if (!tail.empty()) {
      EXPECT_NE(tail.back(), '.');
      EXPECT_NE(tail.back(), ' ');
    }
  }
}

TEST(GetSystemDir, FailureRaisesTheProgramsOwnError) {
  TFakeSystem system;
  system.FFailSystemDirectory = true;
  try {
    GetSystemDir();
    FAIL() << "no error";
  } catch (const ECustomVorblicAbnormal& e) {
    // The handler above matches the most specific type; the casts below check that handlers for
    // either of the two other error types would catch this error as well.
    EXPECT_STREQ(e.what(), "Could not retrieve the system directroy from windows");
    EXPECT_NE(dynamic_cast<const EAPIRoutines*>(&e), nullptr);
    EXPECT_NE(dynamic_cast<const EVorblicAbnormal*>(&e), nullptr);
  }
  // Both path functions ask for the system directory and let its error through instead of
  // returning a partial path.
  EXPECT_THROW(DataFilePath(), EAPIRoutines);
  EXPECT_THROW(DecoderLibraryPath(), EAPIRoutines);
}

// ---- Readers and extraction on generated files ----

class DataFileTest : public ::testing::Test {
 protected:
  // Extracted files go to the system directory, so pointing it at the temporary one keeps them off
  // the real system. The two globals outlive a test and are reset before and after it, so that no
  // test depends on what another left there.
  void SetUp() override {
    FSystem.FSystemDirectory = FDir.Path();
    SoundEntryIndex = 0;
    SoundFilePath.clear();
  }
  void TearDown() override {
    SoundEntryIndex = 0;
    SoundFilePath.clear();
  }
  // Tests that call this in a loop reuse the same name and rely on the new file replacing the
  // previous one.
  std::string Write(const TDataFilePack& pack, const std::string& name = "Beach.vyr") {
    std::string path = FDir.File(name);
    pack.WriteTo(path);
    return path;
  }
  TTempDir FDir;
  TFakeSystem FSystem;
};

TEST_F(DataFileTest, ReadSettingsGivesTheWholeRecord) {
  TDataFilePack pack = MakePack(2, 1);
  // Unusual numbers and non-zero reserved bytes show that reading neither corrects nor drops
  // anything. Comparing the serialized records covers the reserved areas along with the named
  // fields.
  pack.Settings.IntervalSeconds = -3;
  pack.Settings.SequenceMode = 7;
  pack.Settings.BackgroundColor = 0x00123456;
  pack.Settings.AuthorUrl.SetText("http://example.org/");
  pack.Settings.Reserved0[17] = 0x42;
  pack.Settings.Reserved1093[2] = 0x99;
  std::string path = Write(pack);

  SaverSettings read;
  ReadSettings(read, path);
  std::vector<std::uint8_t> expected(kSettingsSize), got(kSettingsSize);
  SerializeSettings(pack.Settings, std::span<std::uint8_t, kSettingsSize>(expected.data(), kSettingsSize));
  SerializeSettings(read, std::span<std::uint8_t, kSettingsSize>(got.data(), kSettingsSize));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(read.AuthorUrl.Text(), "http://example.org/");
}

TEST_F(DataFileTest, ReadSoundOffGivesTheRawValue) {
  // The number must come back as stored, not reduced to 0 or 1, so values such as -1 and INT_MAX
  // are included.
  for (std::int32_t value : {0, 1, 2, -1, INT_MAX}) {
    TDataFilePack pack = MakePack(1, 0);
    pack.Settings.SoundOff = value;
    EXPECT_EQ(ReadSoundOff(Write(pack)), value);
  }
}

TEST_F(DataFileTest, SoundEntryIsTheLastOfTheDirectory) {
  struct TCase {
    int Images, Sounds;
    std::int32_t Index;
    std::int64_t Offset;
  };
  // The index is Images + Sounds - 1 and the offset 1108 + 96 * index: 3 pictures and 2 sounds
  // give index 4 and 1108 + 384 = 1492. The row without pictures puts the sound in the very first
  // entry, at 1108.
  const TCase cases[] = {{3, 1, 3, 1396}, {4, 1, 4, 1492}, {3, 2, 4, 1492}, {0, 1, 0, 1108}, {1, 3, 3, 1396}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Images) + " pictures, " + std::to_string(c.Sounds) + " sounds");
    TDataFilePack pack = MakePack(c.Images, c.Sounds);
    // The other generated sounds end in .wav, so the .Mp3 in the path also proves which entry was
    // used.
    pack.Sounds.back().FileName = "Last Song.Mp3";
    std::string path = Write(pack);
    // This copy serves two checks: that extraction leaves the data file alone, and that the name
    // lies in the expected entry. The name's text starts 13 bytes into the entry, after three
    // 4-byte numbers and the length byte, and runs for 13 characters.
    std::vector<std::uint8_t> before = ReadWholeFile(path);

    EXPECT_EQ(ReadImageCount(path), c.Images);
    EXPECT_EQ(ReadSoundCount(path), c.Sounds);
    SoundFilePath = PrepareSoundFile(path);
    EXPECT_EQ(SoundEntryIndex, c.Index);
    EXPECT_EQ(EntryOffset(SoundEntryIndex), c.Offset);
    EXPECT_EQ(SoundFilePath, FDir.Path() + "/vyrcurrf.Mp3");
    // The entry really sits at that offset of the file.
    EXPECT_EQ(std::string(before.begin() + c.Offset + 13, before.begin() + c.Offset + 26), "Last Song.Mp3");

    ExtractSound(path);
    EXPECT_EQ(ReadWholeFile(SoundFilePath), pack.Sounds.back().Payload);
    EXPECT_EQ(ReadWholeFile(path), before);
  }
}

TEST_F(DataFileTest, NoSoundMeansNoEntryBeyondThePictures) {
  TDataFilePack pack = MakePack(3, 0);
  std::string path = Write(pack);
  // The file ends right after the pictures' payloads: nothing else to read.
  EXPECT_EQ(ReadSoundCount(path), 0);
  // The same file must still report its pictures, since a sound count of zero is a valid state and
  // not damage.
  EXPECT_EQ(ReadImageCount(path), 3);
  EXPECT_FALSE(FileExists(FDir.File("vyrcurrf.wav")));
}

TEST_F(DataFileTest, ExtractSoundTwiceReplacesTheFirstCopy) {
  TDataFilePack pack = MakePack(2, 1);
  std::string path = Write(pack);
  // The returned path has to be stored before ExtractSound runs, because that is where it writes.
  // The entry index has already been set by this call.
  SoundFilePath = PrepareSoundFile(path);
  ExtractSound(path);
  EXPECT_EQ(ReadWholeFile(SoundFilePath), pack.Sounds[0].Payload);
  // Make the first copy longer than the payload, so that a second write that
  // did not empty the file would show.
  WriteWholeFile(SoundFilePath, Payload(5000, 9));
  ExtractSound(path);
  EXPECT_EQ(ReadWholeFile(SoundFilePath), pack.Sounds[0].Payload);
}

TEST_F(DataFileTest, ExtractSoundCopiesLargePayloadsInPieces) {
  TDataFilePack pack = MakePack(1, 0);
  // The size is 204813 bytes. Being odd, it leaves a shorter last piece for any even piece size,
  // so a copy loop that mishandles the remainder would fail here.
  pack.Sounds.push_back(Item("big.wav", 200 * 1024 + 13, 3));
  std::string path = Write(pack);
  SoundFilePath = PrepareSoundFile(path);
  ExtractSound(path);
  EXPECT_EQ(ReadWholeFile(SoundFilePath), pack.Sounds[0].Payload);
}

TEST_F(DataFileTest, ExtractSoundReportsAnUncreatableFile) {
  std::string path = Write(MakePack(1, 1));
  // Set by hand in place of PrepareSoundFile: with one picture, entry 1 is the sound. The entry is
  // good, so the missing folder is what makes the extraction fail.
  SoundEntryIndex = 1;
  SoundFilePath = FDir.File("missing-folder/vyrcurrf.wav");
  try {
    ExtractSound(path);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Cannot create file \"" + SoundFilePath + "\""));
  }
}

TEST_F(DataFileTest, ExtractDecoderLibraryWritesTheResource) {
  FSystem.FResources["PROGRAM1"] = Payload(149504, 1);
  // The file already there is longer than the resource, 200000 bytes against 149504, so a write
  // that did not shorten it would leave a tail and fail the comparison.
  WriteWholeFile(DecoderLibraryPath(), Payload(200000, 2));
  ExtractDecoderLibrary();
  EXPECT_EQ(ReadWholeFile(FDir.File("Mpegdll.dll")), FSystem.FResources["PROGRAM1"]);
}

TEST_F(DataFileTest, ExtractDecoderLibraryWithoutTheResourceWritesNothing) {
  try {
    ExtractDecoderLibrary();
    FAIL() << "no error";
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource PROGRAM1 not found");
  }
  // The failed lookup must not leave an empty library file behind.
  EXPECT_FALSE(FileExists(DecoderLibraryPath()));
}

TEST_F(DataFileTest, MissingFileGivesTheOpenError) {
  const std::string path = FDir.File("absent.vyr");
  // Wrapping the calls lets one loop check them. ExtractSound runs with the empty SoundFilePath
  // from SetUp, so it must report the missing data file and not a failure to create its output.
  const std::pair<const char*, std::function<void()>> readers[] = {
      {"ReadSettings",
       [&] {
         SaverSettings s;
         ReadSettings(s, path);
       }},
      {"ReadImageCount", [&] { ReadImageCount(path); }},
      {"ReadSoundCount", [&] { ReadSoundCount(path); }},
      {"ReadSoundOff", [&] { ReadSoundOff(path); }},
      {"PrepareSoundFile", [&] { PrepareSoundFile(path); }},
      {"ExtractSound", [&] { ExtractSound(path); }},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    try {
      read();
      // Unlike FAIL, this does not leave the test, so the remaining readers are still tried.
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_THAT(e.what(), StartsWith("Cannot open file \"" + path + "\". "));
    }
  }
}

TEST_F(DataFileTest, ALongDataFilePathIsOpenedWhole) {
  std::string dir = FDir.Path();
  // The levels are made one by one because create_directory does not create missing parents. Four
  // of them add 4 * 41 = 164 characters, which puts the path above 160 wherever the temporary
  // directory is.
  for (int i = 0; i < 4; ++i) {
    dir += "/" + std::string(40, char('a' + i));
    std::filesystem::create_directory(dir);
  }
  std::string path = dir + "/Beach.vyr";
  ASSERT_GT(path.size(), 160u);
  MakePack(2, 0).WriteTo(path);
  EXPECT_EQ(ReadImageCount(path), 2);
}

TEST_F(DataFileTest, ReadMediaEntryAndPayload) {
  TDataFilePack pack = MakePack(3, 1);
  std::string path = Write(pack);
  TFileStream file = TFileStream::OpenRead(path);
  // The index runs on from the pictures into the sounds, so 3 is the first sound. Entries and
  // payloads are read in turn from one stream, which shows that neither reader depends on where
  // the other left the position.
  for (int i = 0; i < 4; ++i) {
    MediaEntry entry = ReadMediaEntry(file, i);
    const TPackItem& item = i < 3 ? pack.Pictures[std::size_t(i)] : pack.Sounds[0];
    EXPECT_EQ(entry.FileName.Text(), item.FileName);
    EXPECT_EQ(ReadPayload(file, entry), item.Payload);
  }
}

TEST_F(DataFileTest, ReadOnlyOpensDoNotExcludeEachOther) {
  std::string path = Write(MakePack(1, 0));
  // The writing stream is opened first and stays open, so the later opens, including the one
  // inside ReadImageCount, have to succeed beside it.
  TFileStream writer = TFileStream::OpenReadWrite(path);
  TFileStream first = TFileStream::OpenRead(path);
  TFileStream second = TFileStream::OpenRead(path);
  EXPECT_EQ(ReadImageCount(path), 1);
  EXPECT_EQ(first.Size(), second.Size());
}

// ---- Malformed files ----

void PutI32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  // Going through unsigned makes the shifts well defined for negative values. The lowest byte
  // comes first, so -20 is stored as EC FF FF FF.
  auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(u >> (8 * i));
}

// Selects the call that must find the damage. rdAuthorTexts stands for two calls, ReadSettings and
// then CheckAuthorTexts.
enum TReader { rdSettings, rdAuthorTexts, rdImageCount, rdSoundCount, rdSoundOff, rdPrepare, rdExtract };

// Break edits the bytes of a good file in place, and Fault is a piece of the expected message.
// ImageCount is at byte 1096, SoundCount at 1104, and the sound is entry 2 at 1108 + 192 = 1300,
// with its offset at +4, its size at +8 and the name's length byte at +12. With ImageCount at
// INT_MAX and one sound, the directory would end at 1108 + 96 * 2147483648 = 206158431316, so that
// check needs 64-bit arithmetic.
struct TMalformedCase {
  const char* Name;
  std::function<void(std::vector<std::uint8_t>&)> Break;
  TReader Reader;
  const char* Fault;
};

// Each case starts from a good file of 2 pictures and 1 sound.
const TMalformedCase kMalformed[] = {
    {"empty file", [](auto& b) { b.clear(); }, rdSettings, "0 bytes long, shorter than its 1096 bytes"},
    {"settings cut", [](auto& b) { b.resize(1095); }, rdSoundOff, "1095 bytes long, shorter than its 1096"},
    {"settings cut, counts", [](auto& b) { b.resize(1000); }, rdImageCount, "1000 bytes long"},
    {"counts cut", [](auto& b) { b.resize(1100); }, rdSoundCount,
     "1100 bytes long, shorter than the 1108 bytes"},
    {"counts cut, prepare", [](auto& b) { b.resize(1104); }, rdPrepare, "1104 bytes long"},
    {"negative ImageCount", [](auto& b) { PutI32At(b, 1096, -1); }, rdImageCount, "ImageCount is -1"},
    {"negative SoundCount", [](auto& b) { PutI32At(b, 1104, -5); }, rdSoundCount, "SoundCount is -5"},
    {"negative SoundCount, prepare", [](auto& b) { PutI32At(b, 1104, INT_MIN); }, rdPrepare,
     "SoundCount is -2147483648"},
    {"huge ImageCount", [](auto& b) { PutI32At(b, 1096, INT_MAX); }, rdImageCount,
     "directory of 2147483648 entries ends at byte 206158431316, past the end"},
    {"huge both counts",
     [](auto& b) {
       // Together the counts make 4294967294 entries. Added in 32 bits they would wrap to -2,
       // which a test against the file's end would let through.
       PutI32At(b, 1096, INT_MAX);
       PutI32At(b, 1104, INT_MAX);
     },
     rdPrepare, "past the end of the file"},
    {"directory cut", [](auto& b) { b.resize(1108 + 96 * 2 + 50); }, rdSoundCount,
     "directory of 3 entries ends at byte 1396, past the end of the file (1350 bytes)"},
    {"sound payload past the end", [](auto& b) { PutI32At(b, 1108 + 192 + 4, 1 << 30); }, rdExtract,
     "ends past the end of the file"},
    {"sound payload too long", [](auto& b) { PutI32At(b, 1108 + 192 + 8, INT_MAX); }, rdExtract,
     "2147483647 bytes at offset"},
    {"sound payload at a negative offset", [](auto& b) { PutI32At(b, 1108 + 192 + 4, -20); }, rdExtract,
     "starts at offset -20"},
    {"sound payload of negative size", [](auto& b) { PutI32At(b, 1108 + 192 + 8, -1); }, rdExtract,
     "has size -1"},
    {"sound payload wrapping 32 bits",
     [](auto& b) {
       // Offset plus size is 4294967294, which would wrap to -2 in 32 bits and appear to end
       // inside the file.
       PutI32At(b, 1108 + 192 + 4, INT_MAX);
       PutI32At(b, 1108 + 192 + 8, INT_MAX);
     },
     rdExtract, "ends past the end of the file"},
    {"sound name length byte", [](auto& b) { b[1108 + 192 + 12] = 84; }, rdPrepare,
     "file name of directory entry 2 has length byte 84, above the field's maximum of 83"},
    {"sound name length byte 255", [](auto& b) { b[1108 + 192 + 12] = 255; }, rdExtract, "length byte 255"},
    {"AuthorUrl length byte", [](auto& b) { b[340] = 251; }, rdAuthorTexts,
     "length byte of its AuthorUrl is 251, above the field's maximum of 250"},
    {"AuthorCompanyName length byte", [](auto& b) { b[591] = 255; }, rdAuthorTexts,
     "AuthorCompanyName is 255"},
    {"AuthorCopyright length byte", [](auto& b) { b[842] = 252; }, rdAuthorTexts, "AuthorCopyright is 252"},
};

TEST_F(DataFileTest, MalformedFilesGiveAClearError) {
  TDataFilePack pack = MakePack(2, 1);
  for (const TMalformedCase& c : kMalformed) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> bytes = pack.Bytes();
    c.Break(bytes);
    std::string path = FDir.File("broken.vyr");
    WriteWholeFile(path, bytes);
    // ExtractSound is called without PrepareSoundFile in this test, so the path and the index of
    // the sound entry, 2, are set here. Removing the file first makes the later existence check
    // speak for this case alone.
    SoundFilePath = FDir.File("vyrcurrf.wav");
    RemoveFile(SoundFilePath);
    SoundEntryIndex = 2;
    try {
      SaverSettings settings;
      switch (c.Reader) {
        case rdSettings:
          ReadSettings(settings, path);
          break;
        case rdAuthorTexts:
          // Has to succeed here: a bad author text is reported by the separate check that follows,
          // not by reading the record.
          ReadSettings(settings, path);
          CheckAuthorTexts(settings, path);
          break;
        case rdImageCount:
          ReadImageCount(path);
          break;
        case rdSoundCount:
          ReadSoundCount(path);
          break;
        case rdSoundOff:
          ReadSoundOff(path);
          break;
        case rdPrepare:
          PrepareSoundFile(path);
          break;
        case rdExtract:
          ExtractSound(path);
          break;
      }
      ADD_FAILURE() << "no error";
    } catch (const EDataFileCorrupt& e) {
      EXPECT_THAT(e.what(), StartsWith("The data file \"" + path + "\" is damaged: "));
      EXPECT_THAT(e.what(), HasSubstr(c.Fault));
    }
    EXPECT_FALSE(FileExists(SoundFilePath)) << "no sound file from a broken entry";
    EXPECT_EQ(ReadWholeFile(path), bytes) << "the data file is left as it was";
  }
}

// An author text's length byte above 250 is damage that the saver does not
// refuse the file for: the text reads cut to 250, the rest of the record as
// stored.
TEST_F(DataFileTest, AuthorTextWithALengthByteAbove250ReadsCutTo250) {
  // These are the length bytes of the three author texts, 251 bytes apart: one length byte and 250
  // characters. The texts are filled completely, so a length of 255 taken at its word would run
  // past the field.
  for (std::size_t at : {340u, 591u, 842u})
    for (int length : {251, 252, 255}) {
      SCOPED_TRACE(std::to_string(at) + " " + std::to_string(length));
      TDataFilePack pack = MakePack(2, 1);
      pack.Settings.AuthorUrl.SetText(std::string(250, 'u'));
      pack.Settings.AuthorCompanyName.SetText(std::string(250, 'c'));
      pack.Settings.AuthorCopyright.SetText(std::string(250, 'r'));
      pack.Settings.IntervalSeconds = 7;
      std::vector<std::uint8_t> bytes = pack.Bytes();
      bytes[at] = static_cast<std::uint8_t>(length);
      const std::string path = FDir.File("long.vyr");
      WriteWholeFile(path, bytes);
      SaverSettings settings;
      ASSERT_NO_THROW(ReadSettings(settings, path));
      EXPECT_EQ(settings.AuthorUrl.Text(), std::string(250, 'u'));
      EXPECT_EQ(settings.AuthorCompanyName.Text(), std::string(250, 'c'));
      EXPECT_EQ(settings.AuthorCopyright.Text(), std::string(250, 'r'));
      EXPECT_EQ(settings.IntervalSeconds, 7);
      EXPECT_EQ(ReadImageCount(path), 2);
      // Kept as stored, so that whatever writes the record back writes it as read.
      std::array<std::uint8_t, kSettingsSize> again{};
      SerializeSettings(settings, again);
      EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
    }
}

// The temporary sound's name is shared by every run and every saver: a sound
// that cannot be extracted must not leave the last run's sound there to play.
TEST_F(DataFileTest, DamagedSoundPayloadLeavesNoEarlierSoundBehind) {
  const std::vector<std::uint8_t> good = MakePack(2, 1).Bytes();
  int cases = 0;
  for (const TMalformedCase& c : kMalformed) {
    // The name filter leaves out the extraction case with a bad name length, which damages the
    // entry's name and not its payload range.
    if (c.Reader != rdExtract || std::string_view(c.Name).find("payload") == std::string_view::npos) continue;
    SCOPED_TRACE(c.Name);
    ++cases;
    std::vector<std::uint8_t> bytes = good;
    c.Break(bytes);
    std::string path = FDir.File("broken.vyr");
    WriteWholeFile(path, bytes);
    SoundEntryIndex = 2;
    SoundFilePath = FDir.File("vyrcurrf.wav");
    // Stands for the sound of an earlier run; after the failed extraction it must be gone, not
    // merely left unwritten.
    WriteWholeFile(SoundFilePath, Payload(700, 77));
    EXPECT_THROW(ExtractSound(path), EDataFileCorrupt);
    EXPECT_FALSE(FileExists(SoundFilePath));
  }
  // Guards the filter above: if renamed cases no longer matched it, the loop would check less
  // without failing.
  EXPECT_EQ(cases, 5);
}

TEST_F(DataFileTest, EntryIndexOutsideTheDirectory) {
  std::string path = Write(MakePack(1, 0));
  TFileStream file = TFileStream::OpenRead(path);
  EXPECT_THROW(ReadMediaEntry(file, -1), EDataFileCorrupt);
  // 96 times this index is a multiple of 2 to the 32nd power, so a 32-bit offset would wrap round
  // to the first entry and seem valid.
  EXPECT_THROW(ReadMediaEntry(file, 1 << 30), EDataFileCorrupt);
  MediaEntry entry = ReadMediaEntry(file, 0);
  // The entry is changed in memory after a good read, so ReadPayload has to check the range itself
  // and cannot rely on ReadMediaEntry. A size of zero, below, is valid and gives an empty payload.
  entry.PayloadSize = INT_MAX;
  EXPECT_THROW(ReadPayload(file, entry), EDataFileCorrupt);
  entry.PayloadSize = 0;
  EXPECT_TRUE(ReadPayload(file, entry).empty());
}

TEST_F(DataFileTest, RandomDamageGivesStreamErrorsOnly) {
  TDataFilePack pack = MakePack(3, 2);
  const std::vector<std::uint8_t> good = pack.Bytes();
  // The fixed seed repeats the same damage on each run, so the round number in a failure message
  // is enough to find the bytes again.
  std::mt19937 random(1108);
  const std::string path = FDir.File("damaged.vyr");
  SoundFilePath = FDir.File("vyrcurrf.out");
  int failures = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bytes = good;
    // Damage where the structure is: the counts and the directory, plus a
    // few bytes anywhere, and sometimes a cut.
    int hits = 1 + int(random() % 6);
    for (int i = 0; i < hits; ++i) {
      // About half of the hits fall in the 12 + 96 * 5 = 492 bytes of counts and directory, from
      // 1096 to 1587; the others may land anywhere, including in payloads, where they need not
      // cause an error.
      std::size_t at = random() % 2 ? 1096 + random() % (12 + 96 * 5) : random() % bytes.size();
      bytes[at] = std::uint8_t(random());
    }
    // About one round in four also shortens the file, possibly to nothing.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    WriteWholeFile(path, bytes);
    try {
      SaverSettings settings;
      ReadSettings(settings, path);
      ReadImageCount(path);
      // The count is tested first because without a sound the last directory entry would be a
      // picture. The path PrepareSoundFile returns is not stored, so extraction keeps writing to
      // vyrcurrf.out whatever the damaged name says.
      if (ReadSoundCount(path) > 0) {
        PrepareSoundFile(path);
        ExtractSound(path);
      }
    } catch (const EStreamError&) {
      ++failures;
    }
    ASSERT_EQ(ReadWholeFile(path), bytes) << "round " << round;
  }
  // Rounds without an error are allowed, but if none failed, the damage would not have reached the
  // checks at all.
  EXPECT_GT(failures, 0);
}

// ---- The pack writer's own checks ----

TEST(DataFilePack, RejectsNamesThatDoNotFit) {
  TDataFilePack pack;
  // 83 bytes fill the name field exactly and must pass; the second picture, one byte longer, makes
  // the same pack fail.
  pack.Pictures.push_back(Item(std::string(83, 'n'), 1, 0));
  EXPECT_NO_THROW(pack.Bytes());
  pack.Pictures.push_back(Item(std::string(84, 'n'), 1, 0));
  EXPECT_THROW(pack.Bytes(), EPackError);
}

TEST(DataFilePack, DefaultsAreTheDialogsStartValues) {
  SaverSettings s = DefaultSettings();
  EXPECT_EQ(s.IntervalSeconds, 5);
  EXPECT_EQ(s.ImageSizeMode, 1);
  EXPECT_EQ(s.SequenceMode, 1);
  EXPECT_EQ(s.SoundOff, 0);
  EXPECT_EQ(s.BackgroundColor, 0u);
  for (std::int32_t flag : s.EffectFlags) EXPECT_EQ(flag, 1);
}

}  // namespace
}  // namespace sv
