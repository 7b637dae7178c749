/*
 * Checks which settings record is in force for a user and where a changed one is stored. The
 * fixture holds two records that differ in interval, sound flag and URL, one in a real data file
 * and one for the fake system's user records, so a value read back tells which source it came
 * from. Reading tests vary the stored bytes or damage the file; writing tests vary the file's mode
 * and then read the settings again, so that both directions are held to the same order of
 * precedence.
 */
#include "datafile/UserSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "datafile/DataFile.h"
#include "datafile/DataFilePack.h"
#include "tests/support/FakeSystem.h"

namespace sv {
namespace {

using std::filesystem::perms;
using ::testing::HasSubstr;

// Gives the record as it would stand in the file, kSettingsSize bytes, which is also the only
// length ParseUserRecord accepts.
std::vector<std::uint8_t> RecordBytes(const SaverSettings& settings) {
  std::vector<std::uint8_t> bytes(kSettingsSize);
  SerializeSettings(settings, std::span<std::uint8_t, kSettingsSize>(bytes.data(), kSettingsSize));
  return bytes;
}

class UserSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSystem.FSystemDirectory = FDir.Path();
    FSystem.FExecutablePath = "C:\\Savers\\Beach Scenes.scr";
    TDataFilePack pack;
    pack.Settings.IntervalSeconds = 4;
    pack.Settings.SoundOff = 0;
    pack.Settings.AuthorUrl.SetText("file's url");
    pack.Pictures.push_back({"a.jpg", {1, 2, 3}});
    FDataFile = FDir.File("Beach Scenes.vyr");
    pack.WriteTo(FDataFile);
    // Kept so that tests can restore the file and prove that bytes outside the record, or the
    // whole file, did not change.
    FFileBytes = ReadWholeFile(FDataFile);

    // Starts as a copy of the file's settings and then departs from them: interval 11 against 4,
    // SoundOff 1 against 0, and another URL.
    FUser = pack.Settings;
    FUser.IntervalSeconds = 11;
    FUser.SoundOff = 1;
    FUser.ImageSizeMode = 0;
    FUser.AuthorUrl.SetText("user's url");
  }

  TTempDir FDir;
  TFakeSystem FSystem;
  std::string FDataFile;
  std::vector<std::uint8_t> FFileBytes;
  SaverSettings FUser;
};

TEST_F(UserSettingsTest, TheRecordIsStoredUnderTheBaseName) {
  EXPECT_EQ(UserSettingsName(), "Beach Scenes");
  EXPECT_EQ(FSystem.UserRecordPlace(UserSettingsName()),
            "HKEY_CURRENT_USER\\Software\\Slidesaver\\Beach Scenes");
  FSystem.FExecutablePath = "C:\\Savers\\my.photos.scr";
  // The name ends at the first dot, not the last, so "my.photos.scr" gives "my"; without a dot it
  // is empty. The changed path takes effect at once, so the name is worked out anew on each call.
  EXPECT_EQ(UserSettingsName(), "my");
  FSystem.FExecutablePath = "C:\\Savers\\nodot";
  EXPECT_EQ(UserSettingsName(), "");
}

struct TReadCase {
  const char* Name;
  // Turns the valid record into the bytes to store; nullopt means that nothing is stored at all,
  // unlike an empty vector, which is a stored value of no bytes.
  std::function<std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>)> Stored;
  bool UsesUserRecord;
};

// Each case starts from this user's valid record (interval 11, sound off).
const TReadCase kReadCases[] = {
    {"absent", [](auto) { return std::nullopt; }, false},
    {"valid", [](auto b) { return b; }, true},
    {"empty", [](auto) { return std::vector<std::uint8_t>(); }, false},
    {"one byte short",
     [](auto b) {
       // Leaves 1095 bytes; the length must match exactly, so the file's settings apply.
       b.pop_back();
       return b;
     },
     false},
    {"one byte long",
     [](auto b) {
       b.push_back(0);
       return b;
     },
     false},
    {"AuthorCopyright length byte 251, read cut as the file's is",
     [](auto b) {
       // Lies 251 bytes after the length byte at 591: that byte itself and the 250 characters it
       // governs. The row shows that the record is accepted, not what the cut text contains.
       b[842] = 251;
       return b;
     },
     true},
    {"AuthorCompanyName length byte 255, read cut as the file's is",
     [](auto b) {
       b[591] = 255;
       return b;
     },
     true},
    {"AuthorCompanyName length byte 250, the largest accepted",
     [](auto b) {
       b[591] = 250;
       return b;
     },
     true},
};

TEST_F(UserSettingsTest, AValidStoredRecordStandsInForTheFiles) {
  for (const TReadCase& c : kReadCases) {
    SCOPED_TRACE(c.Name);
    // Needed for the row that stores nothing, and so that no record of an earlier row is read by
    // mistake.
    FSystem.FUserRecords.clear();
    if (auto stored = c.Stored(RecordBytes(FUser))) FSystem.FUserRecords["Beach Scenes"] = *stored;
    SaverSettings active;
    ReadActiveSettings(active, FDataFile);
    EXPECT_EQ(active.IntervalSeconds, c.UsesUserRecord ? 11 : 4);
    EXPECT_EQ(active.AuthorUrl.Text(), c.UsesUserRecord ? "user's url" : "file's url");
    // ReadActiveSoundOff chooses between file and user record on its own, so it is checked against
    // the same rows to keep the two readers in agreement.
    EXPECT_EQ(ReadActiveSoundOff(FDataFile), c.UsesUserRecord ? 1 : 0);
  }
}

TEST_F(UserSettingsTest, ARecordOfAnotherSaverIsNotRead) {
  // "Beach" is the beginning of "Beach Scenes": the whole name has to match, or one saver would
  // take over another's settings.
  FSystem.FUserRecords["Beach"] = RecordBytes(FUser);
  SaverSettings active;
  ReadActiveSettings(active, FDataFile);
  EXPECT_EQ(active.IntervalSeconds, 4);
}

TEST_F(UserSettingsTest, AStoredRecordDoesNotHideAMissingOrDamagedDataFile) {
  FSystem.FUserRecords["Beach Scenes"] = RecordBytes(FUser);
  // With 1000 bytes the file ends inside the 1096-byte record. Both readers go to the file before
  // they look for a user record, so the valid one stored here cannot cover up the damage.
  std::vector<std::uint8_t> cut(FFileBytes.begin(), FFileBytes.begin() + 1000);
  WriteWholeFile(FDataFile, cut);
  SaverSettings active;
  EXPECT_THROW(ReadActiveSettings(active, FDataFile), EDataFileCorrupt);
  EXPECT_THROW(ReadActiveSoundOff(FDataFile), EDataFileCorrupt);
  std::filesystem::remove(FDataFile);
  EXPECT_THROW(ReadActiveSettings(active, FDataFile), EFOpenError);
}

struct TWriteCase {
  const char* Name;
  bool FileWritable;
  bool RecordStored;  // this user has a record from before
  TSettingsPlace Place;
};

const TWriteCase kWriteCases[] = {
    {"writable file, no record", true, false, spDataFile},
    {"writable file, a record from before: removed", true, true, spDataFile},
    {"read-only file, no record: stored for the user", false, false, spUserRecord},
    {"read-only file, a record from before: replaced", false, true, spUserRecord},
};

TEST_F(UserSettingsTest, ApplyWritesWhereThisUserCan) {
  const std::vector<std::uint8_t> written = RecordBytes(FUser);
  SaverSettings old = FUser;
  // An interval found in neither the file (4) nor the new record (11), so an old record that
  // survives the write shows up when the settings are read back.
  old.IntervalSeconds = 99;
  for (const TWriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.Name);
    WriteWholeFile(FDataFile, FFileBytes);
    SetMode(FDataFile, c.FileWritable ? perms(0666) : perms(0444));
    FSystem.FUserRecords.clear();
    if (c.RecordStored) FSystem.FUserRecords["Beach Scenes"] = RecordBytes(old);

    TSettingsPlace place;
    {
      // Ends before the file is compared, so only the write depends on the file's mode.
      TAsUnprivilegedUser unprivileged;
      place = WriteActiveSettings(
          FDataFile, std::span<const std::uint8_t, kSettingsSize>(written.data(), kSettingsSize));
    }
    EXPECT_EQ(place, c.Place);
    std::vector<std::uint8_t> now = ReadWholeFile(FDataFile);
    // Has to stop the test on failure: the comparisons below step through both buffers by offsets
    // that hold only if the sizes agree.
    ASSERT_EQ(now.size(), FFileBytes.size());
    if (c.Place == spDataFile) {
      EXPECT_TRUE(std::equal(written.begin(), written.end(), now.begin())) << "the record was not written";
      // From offset 1096 on, the file must be as it was; the writer replaces the record in place
      // and does not rebuild the file.
      EXPECT_TRUE(std::equal(now.begin() + kSettingsSize, now.end(), FFileBytes.begin() + kSettingsSize))
          << "bytes after the record changed";
      // A record left behind would win over the file at the next read and hide the settings just
      // written.
      EXPECT_FALSE(FSystem.FUserRecords.contains("Beach Scenes"));
    } else {
      EXPECT_EQ(now, FFileBytes) << "the read-only data file changed";
      EXPECT_EQ(FSystem.FUserRecords["Beach Scenes"], written);
    }
    // Closes the circle through the reader: wherever the record went, interval 11 must now be in
    // force.
    SaverSettings active;
    ReadActiveSettings(active, FDataFile);
    EXPECT_EQ(active.IntervalSeconds, 11) << "what was written is not what is read";
  }
  SetMode(FDataFile, perms(0644));
}

TEST_F(UserSettingsTest, WriteFailuresNameWhatFailedAndWhere) {
  const std::vector<std::uint8_t> written = RecordBytes(FUser);
  std::span<const std::uint8_t, kSettingsSize> record(written.data(), kSettingsSize);

  // No data file at all: the open error, as without this user's record.
  std::filesystem::remove(FDataFile);
  // Only an existing file that refuses writing leads to a user record. For a missing one
  // OpenRecordForWriting passes the open error on, so nothing may be stored either, as the check
  // after this block confirms.
  try {
    WriteActiveSettings(FDataFile, record);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Cannot open file \"" + FDataFile + "\""));
  }
  EXPECT_TRUE(FSystem.FUserRecords.empty());

  // A read-only file and a record that cannot be stored.
  WriteWholeFile(FDataFile, FFileBytes);
  SetMode(FDataFile, perms(0444));
  // The read-only file sends the record to the user's store, and this flag makes storing it fail,
  // so neither place can take it.
  FSystem.FFailUserRecord = true;
  {
    TAsUnprivilegedUser unprivileged;
    try {
      WriteActiveSettings(FDataFile, record);
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      // The message must name the place in the registry, since that was the write that failed, and
      // not the data file.
      EXPECT_THAT(e.what(), HasSubstr("HKEY_CURRENT_USER\\Software\\Slidesaver\\Beach Scenes"));
    }
  }
  // A failed store must leave the data file exactly as it was.
  EXPECT_EQ(ReadWholeFile(FDataFile), FFileBytes);
  SetMode(FDataFile, perms(0644));
}

}  // namespace
}  // namespace sv
