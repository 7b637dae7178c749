/*
 * Drives the dialog logic without a window and checks what it shows and what it leaves on disk. A
 * typical test writes a data file into a temporary folder, raises the creation event, changes
 * in-memory controls the way a user would, raises a button event and then compares the file's
 * bytes at fixed offsets. The fixture owns the folder, the fake system, the controls, the error
 * recorder and the dialog, so each test starts from fresh ones. The data file must be in place
 * before Create when a test is about loading, and put there afterwards when it is about a file
 * that appears late.
 */
#include "config/SaverConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/DataFilePack.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/MemoryConfigControls.h"

namespace sv {
namespace {

// Collects messages in the order they were raised, so a test can check both their text and that no
// further one followed.
class TRecordingReporter : public IErrorReporter {
 public:
  void ShowError(const std::string& message) override { FMessages.push_back(message); }
  std::vector<std::string> FMessages;
};

// Reads four bytes as a little-endian number, starting with the highest: 2A 00 00 00 gives 42. The
// sum is unsigned so that shifting a set top bit is well defined, and at() throws when the bytes
// end too early, which fails the test.
std::int32_t Int32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | bytes.at(offset + static_cast<std::size_t>(i));
  return static_cast<std::int32_t>(v);
}

// The inverse of Int32At, used to patch an expected file image. It overwrites bytes in place and
// throws rather than lengthen the vector.
void PutInt32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Copies the half-open range from `from` up to `to`. The ends are not checked, so the caller must
// keep both within the vector.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// A data file with everything that the dialog must carry through filled with
// recognisable bytes: the uninterpreted head and tail of the record, the
// background colour, the author texts with bytes after their ends, the
// counts, a directory of three pictures and a sound, and their payloads.
TDataFilePack RichPack() {
  // The mode, interval, sound and effect fields are left at their defaults, which equal the
  // dialog's start values; tests that need a visible difference set those fields themselves.
  TDataFilePack pack;
  SaverSettings& s = pack.Settings;
  // Neighbouring bytes all differ, so a head that was shifted or partly cleared would not compare
  // equal.
  for (std::size_t i = 0; i < s.Reserved0.size(); ++i) s.Reserved0[i] = static_cast<std::uint8_t>(255 - i);
  s.Reserved1093 = {0xA1, 0xB2, 0xC3};
  s.BackgroundColor = 0x00336699;
  s.AuthorUrl.SetText("http://example.invalid/saver");
  // The text holds an ampersand and a byte above 0x7F, so escaping or re-encoding on the way to
  // the control would show.
  s.AuthorCompanyName.SetText("Company & Sons \xE9");
  s.AuthorCopyright.SetText("(c) 1999");
  s.AuthorUrl.Bytes[200] = 0x5A;  // a byte after the text, not interpreted
  s.AuthorCopyright.Bytes[250] = 0x7E;
  pack.CountsReserved = 0x12345678;
  for (int i = 0; i < 3; ++i) {
    TPackItem item;
    item.FileName = "pic" + std::to_string(i) + ".jpg";
    // The three payloads have 37, 48 and 59 bytes, each with its own fill value, so mixed-up or
    // moved pictures cannot look alike.
    item.Payload.assign(static_cast<std::size_t>(37 + 11 * i), static_cast<std::uint8_t>(0x40 + i));
    item.Reserved = 0xCAFE0000u + static_cast<std::uint32_t>(i);
    pack.Pictures.push_back(item);
  }
  TPackItem sound;
  sound.FileName = "song.mp3";
  sound.Payload.assign(101, 0x99);
  pack.Sounds.push_back(sound);
  return pack;
}

class SaverConfigTest : public ::testing::Test {
 protected:
  // Both paths must point into the temporary folder before Create, because creating the dialog is
  // what looks for the data file.
  void SetUp() override {
    FSystem.FSystemDirectory = FDir.Path();
    FSystem.FExecutablePath = FDir.File("slidesaver.scr");
  }

  std::string DataFile() const { return DataFilePath(); }
  void WriteFile(const std::vector<std::uint8_t>& bytes) { WriteWholeFile(DataFile(), bytes); }
  std::vector<std::uint8_t> FileBytes() const { return ReadWholeFile(DataFile()); }

  // The dialog as it stands after it has been created.
  void Create() { FConfig.Dispatch(ceFormCreate); }

  // What the window layer does for the user: change a control, then raise
  // its event.
  void UserTypesInterval(const std::string& text) {
    // The control changes first because the handler reads the text from it; raising the event
    // first would process the old value.
    FControls.SetSpIntervalsText(text);
    FConfig.Dispatch(ceSpIntervalsChange);
  }
  void UserTypesImageSize(const std::string& text) {
    FControls.SetImageSizeText(text);
    FConfig.Dispatch(ceImageSizeComboBoxChange);
  }
  void UserToggles(int k) {
    // Flips the present state, so the result depends on what was loaded: with the start values,
    // where each box is ticked, one call unticks the box.
    FControls.SetEffectChecked(k, !FControls.EffectChecked(k));
    // Check boxes and radio buttons raise the same change event as the size box, so one handler
    // serves them all.
    FConfig.Dispatch(ceImageSizeComboBoxChange);
  }
  void UserSelects(TConfigRadio radio) {
    FControls.CheckRadio(radio);
    FConfig.Dispatch(ceImageSizeComboBoxChange);
  }

  TTempDir FDir;
  TFakeSystem FSystem;
  TMemoryConfigControls FControls;
  TRecordingReporter FErrors;
  // Members are built in the order of their declaration, so the dialog must stay below the
  // controls and the reporter it is given; it is also destroyed before them.
  TSaverConfig FConfig{FControls, FErrors};
};

// --- no data file ---------------------------------------------------------

TEST_F(SaverConfigTest, NoDataFileShowsTheStartValuesAndKeepsTheRecordZero) {
  Create();
  EXPECT_TRUE(FErrors.FMessages.empty());
  EXPECT_EQ(FConfig.DataFileName(), DataFile());
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(FControls.EffectChecked(k)) << k;
  EXPECT_EQ(FControls.ImageSizeText(), "Original");
  EXPECT_EQ(FControls.SpIntervalsText(), "5");
  EXPECT_TRUE(FControls.RadioChecked(crNormalize));
  EXPECT_FALSE(FControls.RadioChecked(crRandomize));
  EXPECT_TRUE(FControls.RadioChecked(crSoundOn));
  EXPECT_FALSE(FControls.RadioChecked(crSoundOff));
  for (TAuthorEdit e : {aeUrl, aeCompanyName, aeCopyright}) EXPECT_EQ(FControls.AuthorText(e), "");
  EXPECT_FALSE(FControls.ApplyBtnEnabled());

  // The start values live in the controls alone at this point. The record is still zero and takes
  // them over when Apply runs.
  std::array<std::uint8_t, kSettingsSize> bytes{};
  SerializeSettings(FConfig.Settings(), bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(SaverConfigTest, ApplyWithoutDataFileReportsTheOpenErrorAndStaysOpen) {
  Create();
  // A change is needed first: without one Apply stays disabled. The box was ticked, so its flag is
  // expected as 0 further down.
  UserToggles(efWipeUp);
  ASSERT_TRUE(FControls.ApplyBtnEnabled());
  FConfig.Dispatch(ceApplyBtnClick);

  // ASSERT ends the test here if there is no message, before the next line would index an empty
  // vector.
  ASSERT_EQ(FErrors.FMessages.size(), 1u);
  EXPECT_NE(FErrors.FMessages[0].find(DataFile()), std::string::npos) << FErrors.FMessages[0];
  // A failed write disables Apply just as a successful one does; the dialog staying open is what
  // tells the two apart.
  EXPECT_FALSE(FControls.ApplyBtnEnabled());
  EXPECT_EQ(FControls.FCloseCount, 0);
  EXPECT_FALSE(FileExists(DataFile())) << "the dialog never creates the data file";
  // The start values went into the record, the hidden boxes' flags as 1.
  EXPECT_EQ(FConfig.Settings().EffectFlags[efBlindHorizental], 1);
  EXPECT_EQ(FConfig.Settings().EffectFlags[efZoomOut], 1);
  EXPECT_EQ(FConfig.Settings().EffectFlags[efWipeUp], 0);
  EXPECT_EQ(FConfig.Settings().IntervalSeconds, 5);
  EXPECT_EQ(FConfig.Settings().ImageSizeMode, 1);
}

TEST_F(SaverConfigTest, OKAfterAFailedWriteStaysOpenAndTheSecondOKClosesWithoutWriting) {
  Create();
  UserTypesInterval("9");
  FConfig.Dispatch(ceOKBtnClick);
  ASSERT_EQ(FErrors.FMessages.size(), 1u);
  EXPECT_EQ(FControls.FCloseCount, 0);
  EXPECT_FALSE(FControls.ApplyBtnEnabled());

  // Apply was disabled by the failed attempt, so this OK finds nothing to write and closes.
  // Without that a user with an unwritable file could leave only through Cancel.
  FConfig.Dispatch(ceOKBtnClick);
  EXPECT_EQ(FErrors.FMessages.size(), 1u) << "the second OK must not try to write again";
  EXPECT_EQ(FControls.FCloseCount, 1);
}

TEST_F(SaverConfigTest, OKWithoutChangeAndWithoutDataFileClosesQuietly) {
  Create();
  FConfig.Dispatch(ceOKBtnClick);
  EXPECT_TRUE(FErrors.FMessages.empty());
  EXPECT_EQ(FControls.FCloseCount, 1);
}

TEST_F(SaverConfigTest, SystemDirectoryFailureWhileCreatingIsReported) {
  // Must be set before Create, since the folder is asked for during creation. The failure costs
  // one message, and the dialog still comes up with its start values.
  FSystem.FFailSystemDirectory = true;
  Create();
  ASSERT_EQ(FErrors.FMessages.size(), 1u);
  EXPECT_EQ(FErrors.FMessages[0], kSystemDirError);
  EXPECT_EQ(FControls.SpIntervalsText(), "5");
  EXPECT_FALSE(FControls.ApplyBtnEnabled());
}

TEST_F(SaverConfigTest, ApplyAfterTheDataFileVanishedReportsAndKeepsApplyDisabled) {
  WriteFile(RichPack().Bytes());
  Create();
  // The file goes away after it was read, so the dialog holds a full record and still must not
  // create a new file from it.
  std::filesystem::remove(DataFile());
  UserSelects(crRandomize);
  FConfig.Dispatch(ceApplyBtnClick);
  ASSERT_EQ(FErrors.FMessages.size(), 1u);
  EXPECT_FALSE(FControls.ApplyBtnEnabled());
  EXPECT_FALSE(FileExists(DataFile()));
}

TEST_F(SaverConfigTest, ApplyAfterTheDataFileAppearedWritesOnlyTheControlsOverTheFilesRecord) {
  // The dialog opened with no data file, so it read nothing; the file that
  // appears meanwhile keeps every byte that the controls do not stand for.
  Create();
  // Written after Create on purpose: the dialog has read no record yet and must fetch this one
  // when Apply runs, or its zeros would wipe the colour and the author texts.
  WriteFile(RichPack().Bytes());
  const std::vector<std::uint8_t> before = FileBytes();
  UserSelects(crRandomize);
  FConfig.Dispatch(ceApplyBtnClick);
  ASSERT_TRUE(FErrors.FMessages.empty());

  const std::vector<std::uint8_t> written = FileBytes();
  ASSERT_EQ(written.size(), before.size());
  // Bytes 0 to 255 are the head, 268 to 271 the background colour, and 340 onwards the author
  // texts, the tail and the directory. What lies between belongs to the controls: 276 + 16 * 4 =
  // 340 ends the effect flags.
  EXPECT_EQ(Slice(written, 0, 256), Slice(before, 0, 256));
  EXPECT_EQ(Int32At(written, 268), 0x00336699) << "BackgroundColor";
  EXPECT_EQ(Slice(written, 340, written.size()), Slice(before, 340, before.size()));
  // The controls' start values, as shown, with the one change.
  EXPECT_EQ(Int32At(written, 256), 1);
  EXPECT_EQ(Int32At(written, 260), 5);
  EXPECT_EQ(Int32At(written, 264), 0);
  EXPECT_EQ(Int32At(written, 272), 0);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(Int32At(written, 276 + 4 * static_cast<std::size_t>(k)), 1) << k;

  // Once read, the record is the dialog's: a second Apply does not read again.
  std::vector<std::uint8_t> changed = written;
  // Changes the colour on disk behind the dialog's back. The second Apply writes the record held
  // in memory, so the first colour returns and this one is lost.
  PutInt32(changed, 268, 0x00112233);
  WriteFile(changed);
  UserSelects(crNormalize);
  FConfig.Dispatch(ceApplyBtnClick);
  EXPECT_EQ(Int32At(FileBytes(), 268), 0x00336699);
}

TEST_F(SaverConfigTest, FolderInPlaceOfTheDataFileCountsAsNoDataFile) {
  // A directory of that name exists but cannot be read as a file. Creation treats that as having
  // no file and stays silent; the error comes when Apply tries to write, and the directory must
  // survive it.
  std::filesystem::create_directory(DataFile());
  Create();
  EXPECT_TRUE(FErrors.FMessages.empty());
  EXPECT_EQ(FControls.SpIntervalsText(), "5");
  UserToggles(efSlideRight);
  FConfig.Dispatch(ceApplyBtnClick);
  ASSERT_EQ(FErrors.FMessages.size(), 1u);
  EXPECT_FALSE(FControls.ApplyBtnEnabled());
  EXPECT_EQ(FControls.FCloseCount, 0);
  EXPECT_TRUE(std::filesystem::is_directory(DataFile()));
}

// --- loading --------------------------------------------------------------

TEST_F(SaverConfigTest, LoadingShowsTheRecord) {
  TDataFilePack pack = RichPack();
  // The values differ from the start values, so a control that loading forgot would still show its
  // old state. The flags tick boxes 0, 3, 6, 9, 12 and 15.
  pack.Settings.ImageSizeMode = 0;
  pack.Settings.IntervalSeconds = 17;
  pack.Settings.SequenceMode = 0;
  pack.Settings.SoundOff = 1;
  for (int k = 0; k < 16; ++k) pack.Settings.EffectFlags[static_cast<std::size_t>(k)] = k % 3 == 0 ? 1 : 0;
  WriteFile(pack.Bytes());
  Create();

  EXPECT_TRUE(FErrors.FMessages.empty());
  for (int k = 0; k < 16; ++k) EXPECT_EQ(FControls.EffectChecked(k), k % 3 == 0) << k;
  EXPECT_EQ(FControls.ImageSizeText(), "Fit to screen");
  EXPECT_EQ(FControls.SpIntervalsText(), "17");
  EXPECT_TRUE(FControls.RadioChecked(crRandomize));
  EXPECT_FALSE(FControls.RadioChecked(crNormalize));
  EXPECT_TRUE(FControls.RadioChecked(crSoundOff));
  EXPECT_FALSE(FControls.RadioChecked(crSoundOn));
  EXPECT_EQ(FControls.AuthorText(aeUrl), "http://example.invalid/saver");
  EXPECT_EQ(FControls.AuthorText(aeCompanyName), "Company & Sons \xE9");
  EXPECT_EQ(FControls.AuthorText(aeCopyright), "(c) 1999");
}

TEST_F(SaverConfigTest, LoadingRaisesTheChangeEventsAndCreationThenDisablesApply) {
  TDataFilePack pack = RichPack();
  // Randomize differs from the start state, so loading really changes a radio button and raises
  // its event.
  pack.Settings.SequenceMode = 0;
  WriteFile(pack.Bytes());
  Create();
  ASSERT_GE(FControls.FApplyBtnHistory.size(), 2u);
  EXPECT_TRUE(FControls.FApplyBtnHistory[0]) << "selecting Randomize must have enabled Apply";
  // Disabling Apply has to be the last step of creation; done before loading, it would leave Apply
  // enabled in a dialog that nobody has touched.
  EXPECT_FALSE(FControls.FApplyBtnHistory.back());
  EXPECT_FALSE(FControls.ApplyBtnEnabled());
}

TEST_F(SaverConfigTest, LoadingTheStartValuesChangesNothingAndRaisesNothing) {
  WriteFile(RichPack().Bytes());  // the pack's settings are the dialog's start values
  Create();
  // The single entry is the disabling at the end of creation. An extra true in the list would mean
  // that loading raised an event for a control that already had the right value.
  EXPECT_EQ(FControls.FApplyBtnHistory, std::vector<bool>{false});
}

// One stored flag value, whether its box is then ticked, and the number that the file holds after
// an unrelated change was applied.
struct TFlagCase {
  std::int32_t Stored;
  bool Ticked;
  std::int32_t WrittenBack;
};

class HiddenFlagTest : public SaverConfigTest, public ::testing::WithParamInterface<TFlagCase> {};

TEST_P(HiddenFlagTest, HiddenBlindAndZoomBoxesCarryTheirFlagsThrough) {
  const TFlagCase c = GetParam();
  TDataFilePack pack = RichPack();
  for (int k : {efBlindHorizental, efBlindVertical, efZoomIn, efZoomOut})
    pack.Settings.EffectFlags[static_cast<std::size_t>(k)] = c.Stored;
  WriteFile(pack.Bytes());
  Create();
  // The hidden boxes are loaded like the others, and Apply writes them back from their ticks;
  // skipping them because nobody sees them would lose their flags.
  for (int k : {efBlindHorizental, efBlindVertical, efZoomIn, efZoomOut})
    EXPECT_EQ(FControls.EffectChecked(k), c.Ticked);

  UserToggles(efWipeLeft);  // any change, so that Apply writes
  FConfig.Dispatch(ceApplyBtnClick);
  ASSERT_TRUE(FErrors.FMessages.empty());
  std::vector<std::uint8_t> bytes = FileBytes();
  for (int k : {efBlindHorizental, efBlindVertical, efZoomIn, efZoomOut})
    EXPECT_EQ(Int32At(bytes, 276 + 4 * static_cast<std::size_t>(k)), c.WrittenBack) << k;
  // The toggled flag went from 1 to 0, which proves that Apply did write, so the hidden flags
  // above were written and not just left alone.
  EXPECT_EQ(Int32At(bytes, 276 + 4 * efWipeLeft), 0);
}

// Only exactly 1 ticks a box, and other values come back as 0. 0x101 has 1 as its low byte, so it
// would catch a comparison of that byte alone.
INSTANTIATE_TEST_SUITE_P(Values, HiddenFlagTest,
                         ::testing::Values(TFlagCase{1, true, 1}, TFlagCase{0, false, 0},
                                           TFlagCase{2, false, 0}, TFlagCase{-1, false, 0},
                                           TFlagCase{0x101, false, 0}));

// --- the sound switch -------------------------------------------------------

TEST_F(SaverConfigTest, SoundOffTwoShowsOnAndOKWithoutChangeWritesNothing) {
  TDataFilePack pack = RichPack();
  // 2 is neither of the values that the dialog writes. Only 1 selects Off, so this one shows as
  // On.
  pack.Settings.SoundOff = 2;
  WriteFile(pack.Bytes());
  const std::vector<std::uint8_t> before = FileBytes();
  // Equal bytes alone would not reveal a rewrite with the same content; the unchanged time stamp
  // does.
  const auto stampBefore = std::filesystem::last_write_time(DataFile());
  Create();
  EXPECT_TRUE(FControls.RadioChecked(crSoundOn));
  EXPECT_FALSE(FControls.RadioChecked(crSoundOff));
  EXPECT_FALSE(FControls.ApplyBtnEnabled());

  FConfig.Dispatch(ceOKBtnClick);
  EXPECT_EQ(FControls.FCloseCount, 1);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(std::filesystem::last_write_time(DataFile()), stampBefore);
}

TEST_F(SaverConfigTest, SoundOffTwoBecomesZeroAfterAnyChangeIsApplied) {
  TDataFilePack pack = RichPack();
  pack.Settings.SoundOff = 2;
  WriteFile(pack.Bytes());
  Create();
  // The change has nothing to do with sound, but Apply fills all edited fields from the controls,
  // so the 2 shown as On is stored as 0.
  UserToggles(efSlideUp);
  FConfig.Dispatch(ceApplyBtnClick);
  EXPECT_EQ(Int32At(FileBytes(), 272), 0);
}

TEST_F(SaverConfigTest, SelectingSoundOffStoresOne) {
  WriteFile(RichPack().Bytes());
  Create();
  UserSelects(crSoundOff);
  // The two radio pairs are independent: choosing Randomize after Off must leave Off selected, and
  // both choices must reach the file.
  UserSelects(crRandomize);
  FConfig.Dispatch(ceApplyBtnClick);
  std::vector<std::uint8_t> bytes = FileBytes();
  EXPECT_EQ(Int32At(bytes, 272), 1);
  EXPECT_EQ(Int32At(bytes, 264), 0);
}

// --- the interval -----------------------------------------------------------

TEST_F(SaverConfigTest, NegativeIntervalShowsZeroButWritesNothingWithoutAChange) {
  TDataFilePack pack = RichPack();
  pack.Settings.IntervalSeconds = -3;
  WriteFile(pack.Bytes());
  const std::vector<std::uint8_t> before = FileBytes();
  Create();
  // The spin box cannot show -3, so it shows 0. That correction does not count as a change by the
  // user, so OK leaves the -3 on disk.
  EXPECT_EQ(FControls.SpIntervalsText(), "0");
  EXPECT_FALSE(FControls.ApplyBtnEnabled());

  FConfig.Dispatch(ceOKBtnClick);
  EXPECT_EQ(FControls.FCloseCount, 1);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(Int32At(FileBytes(), 260), -3);
}

TEST_F(SaverConfigTest, NegativeIntervalIsStoredAsZeroOnceSomethingChanged) {
  TDataFilePack pack = RichPack();
  pack.Settings.IntervalSeconds = -3;
  WriteFile(pack.Bytes());
  Create();
  // Selecting another sequence is enough to replace the interval, because Apply reads it from the
  // spin box, which shows 0 by now.
  UserSelects(crRandomize);
  FConfig.Dispatch(ceApplyBtnClick);
  EXPECT_EQ(Int32At(FileBytes(), 260), 0);
}

struct TSpinCase {
  const char* Typed;
  const char* Shown;  // the spin box's text after its handler ran
  std::int32_t Stored;
};

class SpinTextTest : public SaverConfigTest, public ::testing::WithParamInterface<TSpinCase> {};

TEST_P(SpinTextTest, TypedTextIsShownAndStored) {
  const TSpinCase c = GetParam();
  WriteFile(RichPack().Bytes());
  Create();
  UserTypesInterval(c.Typed);
  // Text that reads as a positive number stays exactly as typed, even "  8" or "$1A"; anything
  // else is replaced by "0".
  EXPECT_EQ(FControls.SpIntervalsText(), c.Shown);
  EXPECT_TRUE(FControls.ApplyBtnEnabled());
  FConfig.Dispatch(ceApplyBtnClick);
  EXPECT_EQ(Int32At(FileBytes(), 260), c.Stored);
}

// Leading spaces, a plus sign and $ for hexadecimal are accepted, while a trailing space or letter
// makes the whole text count as 0. 2147483647 is the largest value that fits; one more does not
// fit and becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpinTextTest,
    ::testing::Values(TSpinCase{"12", "12", 12}, TSpinCase{"abc", "0", 0}, TSpinCase{"4x", "0", 0},
                      TSpinCase{"", "0", 0}, TSpinCase{"-7", "0", 0}, TSpinCase{"0", "0", 0},
                      TSpinCase{"00", "0", 0}, TSpinCase{"  8", "  8", 8}, TSpinCase{"8 ", "0", 0},
                      TSpinCase{"+9", "+9", 9}, TSpinCase{"$1A", "$1A", 26}, TSpinCase{"$FFFFFFFF", "0", 0},
                      TSpinCase{"2147483647", "2147483647", 2147483647}, TSpinCase{"2147483648", "0", 0},
                      TSpinCase{"-2147483648", "0", 0}));

TEST_F(SaverConfigTest, ZeroRuleRunsTheHandlerAtMostOnceMore) {
  Create();
  // Drops the entry left by creation, so the history holds just what the typed text causes.
  FControls.FApplyBtnHistory.clear();
  UserTypesInterval("abc");
  // Once for the typed text, once for the "0" it set, and no more.
  EXPECT_EQ(FControls.FApplyBtnHistory, (std::vector<bool>{true, true}));
  FControls.FApplyBtnHistory.clear();
  // The text is "0" already, so nothing is set again and the handler runs once. This is also what
  // ends the repeat after "abc".
  UserTypesInterval("0");
  EXPECT_EQ(FControls.FApplyBtnHistory, std::vector<bool>{true});
}

struct TStepCase {
  const char* Before;
  int Delta;
  const char* After;
  bool EnablesApply = true;  // false only when the press leaves the text as it was
};

class SpinStepTest : public SaverConfigTest, public ::testing::WithParamInterface<TStepCase> {};

TEST_P(SpinStepTest, UpAndDownButtonsStepTheValue) {
  const TStepCase c = GetParam();
  Create();
  // Sets the text without raising the change event, so Apply is still disabled and can only be
  // enabled by the step itself.
  FControls.SetSpIntervalsText(c.Before);
  FConfig.SpIntervalsStep(c.Delta);
  EXPECT_EQ(FControls.SpIntervalsText(), c.After);
  EXPECT_EQ(FControls.ApplyBtnEnabled(), c.EnablesApply);
}

// A step starts from the number that the text stands for, so "abc" counts as 0 and "$10" as 16,
// giving a decimal "17". Down from 0 ends at 0 but still enables Apply; up from 2147483647 stays
// put instead of overflowing and leaves Apply disabled.
INSTANTIATE_TEST_SUITE_P(Steps, SpinStepTest,
                         ::testing::Values(TStepCase{"5", 1, "6"}, TStepCase{"5", -1, "4"},
                                           TStepCase{"1", -1, "0"}, TStepCase{"0", -1, "0"},
                                           TStepCase{"0", 1, "1"}, TStepCase{"abc", 1, "1"},
                                           TStepCase{"$10", 1, "17"},
                                           TStepCase{"2147483647", 1, "2147483647", false}));

TEST(SpinValue, ReadsTheIntegerOrZero) {
  struct TCase {
    const char* Text;
    std::int32_t Value;
  };
  // Negative numbers pass through here; turning them into 0 is left to the dialog. Hexadecimal may
  // fill all 32 bits, so $80000000 is the lowest integer, but nine digits are too many. A leading
  // space is skipped, a leading tab is not.
  const TCase cases[] = {{"5", 5},           {" 5", 5},         {"-5", -5},
                         {"+5", 5},          {"5 ", 0},         {"", 0},
                         {" ", 0},           {"-", 0},          {"$", 0},
                         {"$ff", 255},       {"$123456789", 0}, {"$80000000", INT32_MIN},
                         {"1.5", 0},         {"0x10", 0},       {"-2147483648", INT32_MIN},
                         {"-2147483649", 0}, {"\t5", 0}};
  for (const TCase& c : cases) EXPECT_EQ(SpinValue(c.Text), c.Value) << '"' << c.Text << '"';
}

// --- the picture size -------------------------------------------------------

struct TSizeCase {
  const char* Text;
  std::int32_t Stored;
};

class ImageSizeTest : public SaverConfigTest, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(ImageSizeTest, OnlyTheExactTextOriginalStoresOne) {
  const TSizeCase c = GetParam();
  TDataFilePack pack = RichPack();
  // 7 shows that any mode other than 1 appears as "Fit to screen". It also differs from both
  // values that Apply can store, so an unwritten field would be noticed.
  pack.Settings.ImageSizeMode = 7;
  WriteFile(pack.Bytes());
  Create();
  EXPECT_EQ(FControls.ImageSizeText(), "Fit to screen");
  UserTypesImageSize(c.Text);
  EXPECT_TRUE(FControls.ApplyBtnEnabled());
  FConfig.Dispatch(ceApplyBtnClick);
  EXPECT_EQ(Int32At(FileBytes(), 256), c.Stored);
}

// The comparison is exact: a different case or a single extra space already stores 0, and so does
// an empty text.
INSTANTIATE_TEST_SUITE_P(Texts, ImageSizeTest,
                         ::testing::Values(TSizeCase{"Original", 1}, TSizeCase{"original", 0},
                                           TSizeCase{"ORIGINAL", 0}, TSizeCase{"Original ", 0},
                                           TSizeCase{" Original", 0}, TSizeCase{"Fit to screen", 0},
                                           TSizeCase{"", 0}, TSizeCase{"Stretch", 0}));

// --- what Apply writes and keeps --------------------------------------------

TEST_F(SaverConfigTest, ApplyRewritesOnlyTheEditedFieldsOfTheRecord) {
  TDataFilePack pack = RichPack();
  pack.Settings.ImageSizeMode = 1;
  pack.Settings.SequenceMode = 1;
  WriteFile(pack.Bytes());
  // The expected image starts as the file itself and is patched only where the user changed
  // something, so the final loop also covers pictures, sound and directory.
  std::vector<std::uint8_t> expected = FileBytes();
  Create();
  UserTypesInterval("42");
  UserTypesImageSize("Fit to screen");
  UserSelects(crRandomize);
  UserSelects(crSoundOff);
  UserToggles(efDissolveLarge);
  UserToggles(efWipeRight);
  FConfig.Dispatch(ceApplyBtnClick);
  ASSERT_TRUE(FErrors.FMessages.empty());
  EXPECT_FALSE(FControls.ApplyBtnEnabled());

  PutInt32(expected, 256, 0);
  PutInt32(expected, 260, 42);
  PutInt32(expected, 264, 0);
  PutInt32(expected, 272, 1);
  // Both boxes start ticked, so one toggle each stores 0 in their flags.
  PutInt32(expected, 276 + 4 * efDissolveLarge, 0);
  PutInt32(expected, 276 + 4 * efWipeRight, 0);
  const std::vector<std::uint8_t> actual = FileBytes();
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "byte " << i;
}

TEST_F(SaverConfigTest, AppliedChangesStayWrittenAfterCancel) {
  WriteFile(RichPack().Bytes());
  Create();
  UserTypesInterval("30");
  FConfig.Dispatch(ceApplyBtnClick);
  UserTypesInterval("31");
  // Cancel drops only what came after the last Apply: 31 is discarded, and 30 stays because it is
  // on disk already.
  FConfig.Dispatch(ceCancelBtnClick);
  EXPECT_EQ(FControls.FCloseCount, 1);
  EXPECT_EQ(Int32At(FileBytes(), 260), 30);
}

TEST_F(SaverConfigTest, CancelWritesNothing) {
  WriteFile(RichPack().Bytes());
  const std::vector<std::uint8_t> before = FileBytes();
  Create();
  UserTypesInterval("30");
  // Two different kinds of edit are pending, so Apply is enabled and Cancel still has to leave the
  // file alone.
  UserToggles(efSlideDown);
  FConfig.Dispatch(ceCancelBtnClick);
  EXPECT_EQ(FControls.FCloseCount, 1);
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(SaverConfigTest, OKWithAChangeWritesThenCloses) {
  WriteFile(RichPack().Bytes());
  Create();
  UserTypesInterval("8");
  FConfig.Dispatch(ceOKBtnClick);
  EXPECT_TRUE(FErrors.FMessages.empty());
  // In contrast to the failed write without a data file, a successful one lets OK close the dialog
  // in the same click.
  EXPECT_EQ(FControls.FCloseCount, 1);
  EXPECT_EQ(Int32At(FileBytes(), 260), 8);
}

TEST_F(SaverConfigTest, AuthorEditsAreNeverWrittenBack) {
  WriteFile(RichPack().Bytes());
  const std::vector<std::uint8_t> before = FileBytes();
  Create();
  FControls.SetAuthorText(aeUrl, "changed");
  FControls.SetAuthorText(aeCopyright, "");
  // Editing the author texts raises no event, so another change is needed to make Apply write at
  // all. The record must keep the texts that were loaded, not those now in the edits.
  UserToggles(efWipeDown);
  FConfig.Dispatch(ceApplyBtnClick);
  EXPECT_EQ(Slice(FileBytes(), 340, 1093), Slice(before, 340, 1093));
}

class ShortFileTest : public SaverConfigTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ShortFileTest, ShortFileLoadsWithZerosAndIsLengthenedToTheRecord) {
  const std::size_t length = GetParam();
  std::vector<std::uint8_t> full = RichPack().Bytes();
  std::vector<std::uint8_t> head(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
  WriteFile(head);
  Create();
  ASSERT_TRUE(FErrors.FMessages.empty());

  // The record as the dialog read it: the file's bytes, then zeros.
  std::vector<std::uint8_t> record = head;
  // Builds what the dialog should have read: the bytes that exist, padded with zeros to the
  // record's size.
  record.resize(kSettingsSize, 0);
  SaverSettings loaded =
      ParseSettings(std::span<const std::uint8_t, kSettingsSize>(record.data(), kSettingsSize));
  // A file cut before the interval yields 0, which the spin box shows as "0" without an error
  // message.
  EXPECT_EQ(FControls.SpIntervalsText(),
            loaded.IntervalSeconds <= 0 ? "0" : std::to_string(loaded.IntervalSeconds));

  UserToggles(efWipeLeft);
  FConfig.Dispatch(ceApplyBtnClick);
  ASSERT_TRUE(FErrors.FMessages.empty());
  std::vector<std::uint8_t> written = FileBytes();
  // The file grows to exactly one record; no counts or directory are added behind it.
  ASSERT_EQ(written.size(), kSettingsSize);
  // Everything outside the edited fields is what was read, zeros included.
  EXPECT_EQ(Slice(written, 0, 256), Slice(record, 0, 256));
  EXPECT_EQ(Slice(written, 268, 272), Slice(record, 268, 272));
  EXPECT_EQ(Slice(written, 340, kSettingsSize), Slice(record, 340, kSettingsSize));
  // The toggle works from the loaded state. With 300 bytes the flag of box 14, at 276 + 56 = 332,
  // is missing and reads as 0, so it becomes 1; with 700 bytes it is present as 1 and becomes 0.
  EXPECT_EQ(Int32At(written, 276 + 4 * efWipeLeft), loaded.EffectFlags[efWipeLeft] == 1 ? 0 : 1);
}

// The lengths cover an empty file, one byte, one short of the head, a cut inside the interval at
// 260, one inside the flags, one inside the author texts, and one byte less than a full record.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortFileTest, ::testing::Values(0u, 1u, 255u, 262u, 300u, 700u, 1095u));

TEST_F(SaverConfigTest, LongerFileKeepsItsLengthAndEverythingAfterTheRecord) {
  std::vector<std::uint8_t> bytes = RichPack().Bytes();
  // An Apply that rebuilt the file from its directory would drop these bytes; they survive because
  // only the record at the front is overwritten.
  bytes.resize(bytes.size() + 333, 0xEE);  // trailing bytes that no entry names
  WriteFile(bytes);
  Create();
  UserToggles(efSlideLeft);
  FConfig.Dispatch(ceApplyBtnClick);
  std::vector<std::uint8_t> written = FileBytes();
  ASSERT_EQ(written.size(), bytes.size());
  EXPECT_EQ(Slice(written, kSettingsSize, written.size()), Slice(bytes, kSettingsSize, bytes.size()));
  // The counts start right after the record: three pictures, the reserved number, then one sound.
  EXPECT_EQ(Int32At(written, 1096), 3);
  EXPECT_EQ(Int32At(written, 1100), 0x12345678);
  EXPECT_EQ(Int32At(written, 1104), 1);
}

// --- a user who cannot write the data file ---------------------------------

// The data file is read-only for this user: OK stores the settings for the
// user and leaves the file as it was; the next dialog shows what was stored,
// and so does the saver; once the file can be written, it takes the settings
// and this user's stored record goes.
TEST_F(SaverConfigTest, AStandardUsersSettingsLiveInTheUsersRecord) {
  TDataFilePack pack = RichPack();
  pack.Settings.IntervalSeconds = 4;
  const std::vector<std::uint8_t> original = pack.Bytes();
  WriteFile(original);
  std::filesystem::permissions(DataFile(), std::filesystem::perms(0444));
  {
    // Permission bits do not stop a process running as root, so rights are dropped for this block;
    // otherwise the write could succeed and the user's record would not be needed.
    TAsUnprivilegedUser unprivileged;
    Create();
    UserTypesInterval("12");
    UserTypesImageSize("Fit to screen");
    FConfig.Dispatch(ceOKBtnClick);
  }
  // The message is streamed only when the check fails, and then the list has a front element to
  // read.
  EXPECT_TRUE(FErrors.FMessages.empty()) << FErrors.FMessages.front();
  EXPECT_EQ(FControls.FCloseCount, 1);
  EXPECT_EQ(FileBytes(), original) << "the read-only data file changed";
  ASSERT_TRUE(FSystem.FUserRecords.contains("slidesaver"));
  // The check above matters here: operator[] would insert an empty record under a missing key.
  const std::vector<std::uint8_t>& stored = FSystem.FUserRecords["slidesaver"];
  ASSERT_EQ(stored.size(), kSettingsSize);
  EXPECT_EQ(Int32At(stored, 260), 12);
  EXPECT_EQ(Int32At(stored, 256), 0);
  // Everything the dialog does not edit is carried through from the file.
  EXPECT_EQ(Slice(stored, 0, 256), Slice(original, 0, 256));
  EXPECT_EQ(Slice(stored, 268, 272), Slice(original, 268, 272));
  EXPECT_EQ(Slice(stored, 340, 1096), Slice(original, 340, 1096));

  TMemoryConfigControls controls;
  // A second dialog with controls of its own, so nothing can leak from the first. The file still
  // says 4, so the 12 can only come from the user's record.
  TSaverConfig again(controls, FErrors);
  again.Dispatch(ceFormCreate);
  EXPECT_EQ(controls.SpIntervalsText(), "12");
  EXPECT_EQ(controls.ImageSizeText(), "Fit to screen");
  EXPECT_FALSE(controls.ApplyBtnEnabled());

  // With write access restored, the first dialog saves to the file again and the user's record has
  // to go; if it stayed, the next dialog would show its old 12 instead of 7.
  std::filesystem::permissions(DataFile(), std::filesystem::perms(0644));
  UserTypesInterval("7");
  FConfig.Dispatch(ceApplyBtnClick);
  EXPECT_TRUE(FErrors.FMessages.empty());
  EXPECT_EQ(Int32At(FileBytes(), 260), 7);
  EXPECT_FALSE(FSystem.FUserRecords.contains("slidesaver"));
}

}  // namespace
}  // namespace sv
