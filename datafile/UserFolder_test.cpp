/*
 * Drives PlaceDecoderLibrary and PlaceSoundFile through real folders whose permission bits decide
 * where a file can be created. Each table row plants files, sets the modes, makes the call under
 * TAsUnprivilegedUser and then compares the returned or published path and the bytes on disk. The
 * fake system supplies the folder paths and the library resource, while SoundFilePath is a global
 * that the fixture clears before and after each test. Setup and checks in the table tests stay
 * outside the unprivileged scope, so that only the call itself meets the restrictions.
 */
#include "datafile/UserFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "datafile/DataFile.h"
#include "datafile/DataFilePack.h"
#include "tests/support/FakeSystem.h"

namespace sv {
namespace {

using std::filesystem::perms;
using ::testing::HasSubstr;

// Both libraries have 2000 bytes, so the size check in HoldsExactly cannot tell them apart and
// only its comparison of the contents leads to a replacement.
const std::vector<std::uint8_t> kLibrary(2000, 0x4D);
const std::vector<std::uint8_t> kOtherLibrary(2000, 0x21);
const std::vector<std::uint8_t> kTrack = {'I', 'D', '3', 1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::vector<std::uint8_t> kOtherTrack = {'o', 't', 'h', 'e', 'r', ' ', 's', 'a', 'v', 'e', 'r'};

// A standard user's world: a system directory, this user's local application
// data folder and a data file beside neither (it is passed by its path).
class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSystem.FSystemDirectory = FSys.Path();
    FSystem.FLocalAppData = FLocal.Path();
    FSystem.FResources["PROGRAM1"] = kLibrary;
    SoundFilePath.clear();
    // The data file must stay reachable while a call runs as the unprivileged user; only the
    // target folders are meant to refuse access.
    SetMode(FData.Path(), perms::all);
  }
  void TearDown() override { SoundFilePath.clear(); }

  std::string SysFile(const std::string& name) const { return FSys.File(name); }
  // The folder name is spelled out instead of taken from kUserFolderName, so changing that
  // constant makes these tests fail.
  std::string UserFile(const std::string& name) const { return FLocal.File("Slidesaver/" + name); }
  // Keeps a missing file (nullopt) apart from an empty one (an empty vector). Compared with a
  // plain vector, nullopt is unequal, so Held(path) == kLibrary is simply false when there is no
  // file.
  std::optional<std::vector<std::uint8_t>> Held(const std::string& path) const {
    if (!FileExists(path)) return std::nullopt;
    return ReadWholeFile(path);
  }
  // May be called when the folder already exists, since create_directory then does nothing. The
  // folder is left open to everyone; a test that wants it read-only must set that mode afterwards.
  void PutUserFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directory(FLocal.File("Slidesaver"));
    SetMode(FLocal.File("Slidesaver"), perms::all);
    WriteWholeFile(UserFile(name), bytes);
  }
  // Writes a data file with one picture and kTrack as its sound, and returns its path. A damaged
  // one differs in a single byte, so it can still be opened and the fault only shows once the
  // sound is dealt with.
  std::string DataFile(bool damaged) {
    TDataFilePack pack;
    pack.Pictures.push_back({"a.jpg", {1, 2, 3}});
    pack.Sounds.push_back({"Song.Mp3", kTrack});
    std::vector<std::uint8_t> bytes = pack.Bytes();
    // The sound's PayloadSize, pointing past the end of the file.
    if (damaged) bytes[1108 + 96 + 8 + 3] = 0x40;
    std::string path = FData.File("Beach.vyr");
    WriteWholeFile(path, bytes);
    return path;
  }

  TTempDir FSys, FLocal, FData;
  TFakeSystem FSystem;
};

enum TUserLibrary { ulAbsent, ulSame, ulDifferent };

struct TLibraryCase {
  const char* Name;
  bool SystemWritable;
  bool SystemHasLibrary;  // another copy, placed there before
  TUserLibrary UserLibrary;
  bool LocalWritable;
  // Expected: the folder to load from ("sys", "user") or "" for an error.
  const char* Folder;
  // Also false when the directory holds the other library, which must not be overwritten.
  bool SystemHoldsOurs;  // the system directory then holds the resource
  bool UserHoldsOurs;    // this user's folder then holds the resource
};

const TLibraryCase kLibraryCases[] = {
    {"writable system directory: written there", true, false, ulAbsent, true, "sys", true, false},
    {"a library in the system directory is used as it is", true, true, ulDifferent, true, "sys", false,
     false},
    {"read-only system directory with a library: used as it is", false, true, ulAbsent, true, "sys", false,
     false},
    {"read-only system directory: written to this user's folder", false, false, ulAbsent, true, "user", false,
     true},
    {"this user's copy equal to the resource: kept", false, false, ulSame, true, "user", false, true},
    {"this user's copy differs: replaced", false, false, ulDifferent, true, "user", false, true},
    {"nowhere to write: an error, nothing loaded", false, false, ulAbsent, false, "", false, false},
};

TEST_F(UserFolderTest, DecoderLibraryGoesWhereThisUserCanWrite) {
  for (const TLibraryCase& c : kLibraryCases) {
    SCOPED_TRACE(c.Name);
    // Every round starts without a library in either folder; both removals accept that there is
    // nothing to remove.
    std::filesystem::remove_all(FLocal.File("Slidesaver"));
    std::filesystem::remove(SysFile("Mpegdll.dll"));
    if (c.SystemHasLibrary) WriteWholeFile(SysFile("Mpegdll.dll"), kOtherLibrary);
    if (c.UserLibrary != ulAbsent) {
      PutUserFile("Mpegdll.dll", c.UserLibrary == ulSame ? kLibrary : kOtherLibrary);
      SetMode(UserFile("Mpegdll.dll"), perms(0666));
    }
    // Mode 0555 still allows looking up and reading files but not creating them. A library already
    // there is therefore found, while a missing one leads to EFCreateError and on to the user's
    // folder.
    SetMode(FSys.Path(), c.SystemWritable ? perms::all : perms(0555));
    SetMode(FLocal.Path(), c.LocalWritable ? perms::all : perms(0555));

    // Stays empty when the call throws, which is what a row with Folder "" expects.
    std::string folder;
    std::string error;
    {
      // Lasts only for this block, so the checks below read the files with the test's own rights.
      TAsUnprivilegedUser unprivileged;
      try {
        folder = PlaceDecoderLibrary();
      } catch (const EStreamError& e) {
        error = e.what();
      }
    }
    std::string expected = std::string(c.Folder) == "sys"    ? FSys.Path()
                           : std::string(c.Folder) == "user" ? FLocal.File("Slidesaver")
                                                             : "";
    EXPECT_EQ(folder, expected);
    if (expected.empty()) {
      // The failure in the system directory is swallowed, so the error that arrives comes from
      // making the user's folder, before the resource is even read.
      EXPECT_THAT(error, HasSubstr("Cannot create folder \"" + FLocal.File("Slidesaver")));
    }
    EXPECT_EQ(Held(SysFile("Mpegdll.dll")) == kLibrary, c.SystemHoldsOurs);
    if (c.SystemHasLibrary) {
      // The check above would also pass if the planted library had been deleted or damaged; this
      // one demands that its bytes are unchanged.
      EXPECT_EQ(Held(SysFile("Mpegdll.dll")), kOtherLibrary);
    }
    EXPECT_EQ(Held(UserFile("Mpegdll.dll")) == kLibrary, c.UserHoldsOurs);
  }
  SetMode(FSys.Path(), perms::all);
  SetMode(FLocal.Path(), perms::all);
}

TEST_F(UserFolderTest, NoLocalApplicationDataFolderIsAnError) {
  FSystem.FLocalAppData.clear();
  // With a writable system directory the library would be placed there and the user's folder never
  // asked for. EAPIRoutines is not the EFCreateError that PlaceDecoderLibrary handles, so it
  // reaches the caller.
  SetMode(FSys.Path(), perms(0555));
  TAsUnprivilegedUser unprivileged;
  EXPECT_THROW(PlaceDecoderLibrary(), EAPIRoutines);
}

struct TSoundCase {
  const char* Name;
  bool SystemWritable;
  bool LocalWritable;
  bool Damaged;
  // Expected: SoundFilePath in "sys", "user" or "" (empty, after an error).
  const char* Place;
};

// Each case starts with another saver's sound of the same name in both
// folders: whatever happens, that sound is never the one SoundFilePath names.
const TSoundCase kSoundCases[] = {
    {"writable system directory", true, true, false, "sys"},
    {"read-only system directory", false, true, false, "user"},
    {"neither folder writable", false, false, false, ""},
    {"damaged sound, writable system directory", true, true, true, ""},
    {"damaged sound, read-only system directory", false, true, true, ""},
};

TEST_F(UserFolderTest, SoundFileIsOursOrNone) {
  for (const TSoundCase& c : kSoundCases) {
    SCOPED_TRACE(c.Name);
    std::string data = DataFile(c.Damaged);
    WriteWholeFile(SysFile("vyrcurrf.Mp3"), kOtherTrack);
    PutUserFile("vyrcurrf.Mp3", kOtherTrack);
    // What this user may not write, folder and files, is read-only for it.
    SetMode(SysFile("vyrcurrf.Mp3"), c.SystemWritable ? perms(0666) : perms(0444));
    SetMode(UserFile("vyrcurrf.Mp3"), c.LocalWritable ? perms(0666) : perms(0444));
    SetMode(FSys.Path(), c.SystemWritable ? perms::all : perms(0555));
    SetMode(FLocal.File("Slidesaver"), c.LocalWritable ? perms::all : perms(0555));
    // A stale path shows that a failing call really empties SoundFilePath; had it started empty, a
    // call that never touched it would pass too.
    SoundFilePath = "left from before";

    std::string error;
    {
      TAsUnprivilegedUser unprivileged;
      try {
        PlaceSoundFile(data);
      } catch (const EStreamError& e) {
        error = e.what();
      }
    }
    std::string place = c.Place;
    if (place == "sys") {
      EXPECT_EQ(SoundFilePath, SysFile("vyrcurrf.Mp3"));
    } else if (place == "user") {
      EXPECT_EQ(SoundFilePath, UserFile("vyrcurrf.Mp3"));
      EXPECT_EQ(Held(SysFile("vyrcurrf.Mp3")), kOtherTrack) << "the system directory's file was changed";
    } else {
      EXPECT_EQ(SoundFilePath, "");
      EXPECT_FALSE(error.empty());
    }
    if (!place.empty()) {
      EXPECT_EQ(error, "");
      // Both folders began with kOtherTrack under this name, so finding kTrack proves that the
      // file was rewritten and not merely found.
      EXPECT_EQ(Held(SoundFilePath), kTrack);
    }
    // A file emptied for a damaged sound does not stay behind half written.
    for (const std::string& path : {SysFile("vyrcurrf.Mp3"), UserFile("vyrcurrf.Mp3")}) {
      std::optional<std::vector<std::uint8_t>> held = Held(path);
      // An empty or cut file is none of the three accepted states: absent, our whole track, or the
      // other saver's track left intact.
      EXPECT_TRUE(!held || held == kTrack || held == kOtherTrack) << path;
    }
    // The folders are opened again before the next round plants its files.
    SetMode(FSys.Path(), perms::all);
    SetMode(FLocal.File("Slidesaver"), perms::all);
  }
}

TEST_F(UserFolderTest, ErrorsNameTheFileAndTheFolder) {
  std::string data = DataFile(false);
  SetMode(FSys.Path(), perms(0555));
  // The file itself does not matter: this call makes the folder exist before it turns read-only.
  // The failure then comes from creating the sound file in it, not from creating the folder as in
  // the library test.
  PutUserFile("x", {});
  SetMode(FLocal.File("Slidesaver"), perms(0555));
  TAsUnprivilegedUser unprivileged;
  try {
    PlaceSoundFile(data);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    // The first attempt, in the system directory, fails as well, but the error passed on must name
    // the file of the second.
    EXPECT_THAT(e.what(), HasSubstr("Cannot create file \"" + UserFile("vyrcurrf.Mp3") + "\""));
  }
}

}  // namespace
}  // namespace sv
