#include "config/SaverConfig.h"

#include <array>
#include <exception>
#include <limits>
#include <optional>

#include "datafile/DataFile.h"
#include "datafile/UserSettings.h"
#include "rules/TextRules.h"

namespace sv {

namespace {

// The author edit that shows each author text, in record order.
constexpr std::array<TAuthorEdit, 3> kAuthorEdits = {aeUrl, aeCompanyName, aeCopyright};

// The record at the start of `file`; a shorter file leaves the rest of the
// record zero.
SaverSettings ReadRecord(TFileStream& file) {
  std::array<std::uint8_t, kSettingsSize> bytes{};
  std::size_t got = 0;
  file.Seek(0);
  while (got < bytes.size()) {
    std::size_t n = file.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  return ParseSettings(bytes);
}

}  // namespace

std::int32_t SpinValue(std::string_view text) {
  // The spin box reads its text by the platform's integer rule, the one that
  // the command line's window argument follows.
  std::int32_t value = 0;
  return TryParseInteger(text, value) ? value : 0;
}

std::string SpinStepText(std::string_view text, int delta) {
  std::int64_t next = static_cast<std::int64_t>(SpinValue(text)) + delta;
  if (next > std::numeric_limits<std::int32_t>::max()) next = std::numeric_limits<std::int32_t>::max();
  if (next < std::numeric_limits<std::int32_t>::min()) next = std::numeric_limits<std::int32_t>::min();
  return std::to_string(next);
}

TSaverConfig::TSaverConfig(ISaverConfigControls& controls, IErrorReporter& errors)
    : FControls(controls), FErrors(errors) {}

void TSaverConfig::Dispatch(TConfigEvent event) {
  try {
    switch (event) {
      case ceCancelBtnClick:
        CancelBtnClick();
        break;
      case ceApplyBtnClick:
        ApplyBtnClick();
        break;
      case ceFormCreate:
        FormCreate();
        break;
      case ceOKBtnClick:
        OKBtnClick();
        break;
      case ceSpIntervalsChange:
        SpIntervalsChange();
        break;
      case ceImageSizeComboBoxChange:
        ImageSizeComboBoxChange();
        break;
    }
  } catch (const std::exception& error) {
    FErrors.ShowError(error.what());
  } catch (...) {
    FErrors.ShowError("Unknown error.");
  }
}

void TSaverConfig::SpIntervalsStep(int delta) {
  ChangeSpIntervalsText(SpinStepText(FControls.SpIntervalsText(), delta));
}

void TSaverConfig::FormCreate() {
  LoadSettings();
  // Loading raised the change events, which enabled Apply; nothing the user
  // did is unsaved yet.
  FControls.SetApplyBtnEnabled(false);
}

void TSaverConfig::CancelBtnClick() {
  FControls.Close();
}

void TSaverConfig::ApplyBtnClick() {
  // Disabled before the write, so that a failed write leaves it disabled and
  // a second OK closes without trying again.
  FControls.SetApplyBtnEnabled(false);
  ControlsToSettings();
  WriteSettings();
}

void TSaverConfig::OKBtnClick() {
  if (FControls.ApplyBtnEnabled()) ApplyBtnClick();
  CancelBtnClick();
}

void TSaverConfig::SpIntervalsChange() {
  FControls.SetApplyBtnEnabled(true);
  if (SpinValue(FControls.SpIntervalsText()) <= 0) ChangeSpIntervalsText("0");
}

void TSaverConfig::ImageSizeComboBoxChange() {
  FControls.SetApplyBtnEnabled(true);
}

void TSaverConfig::LoadSettings() {
  FDataFileName = DataFilePath();
  if (!FileExists(FDataFileName)) return;

  FSettings = SaverSettings{};
  TFileStream file = TFileStream::OpenRead(FDataFileName);
  FSettings = ReadRecord(file);
  FRecordRead = true;
  // Where this user could not write the data file, the settings it applied
  // were stored for it, and those are the ones it sees.
  if (std::optional<SaverSettings> user = ReadUserSettings()) FSettings = *user;

  for (int k = 0; k < static_cast<int>(kEffectFlagCount); ++k)
    ChangeEffectChecked(k, FSettings.EffectFlags[k] == 1);
  ChangeImageSizeText(std::string(FSettings.ImageSizeMode == 1 ? kImageSizeOriginal : kImageSizeFitToScreen));
  ChangeSpIntervalsText(std::to_string(FSettings.IntervalSeconds));
  ChangeRadio(FSettings.SequenceMode == 1 ? crNormalize : crRandomize);
  ChangeRadio(FSettings.SoundOff == 1 ? crSoundOff : crSoundOn);
  const std::array<const TShortString<kAuthorTextMax>*, 3> texts = {
      &FSettings.AuthorUrl, &FSettings.AuthorCompanyName, &FSettings.AuthorCopyright};
  for (std::size_t i = 0; i < texts.size(); ++i) FControls.SetAuthorText(kAuthorEdits[i], texts[i]->Text());
}

void TSaverConfig::ControlsToSettings() {
  for (int k = 0; k < static_cast<int>(kEffectFlagCount); ++k)
    FSettings.EffectFlags[k] = FControls.EffectChecked(k) ? 1 : 0;
  FSettings.ImageSizeMode = FControls.ImageSizeText() == kImageSizeOriginal ? 1 : 0;
  FSettings.IntervalSeconds = SpinValue(FControls.SpIntervalsText());
  FSettings.SequenceMode = FControls.RadioChecked(crNormalize) ? 1 : 0;
  FSettings.SoundOff = FControls.RadioChecked(crSoundOff) ? 1 : 0;
}

void TSaverConfig::WriteSettings() {
  // nullopt: the file exists but this user cannot write it; the record is
  // then stored for the user.
  std::optional<TFileStream> file = OpenRecordForWriting(FDataFileName);
  if (!FRecordRead) {
    // The dialog never read this file's record (there was none when it opened,
    // or the file could not be opened then), so its copy holds zeros where the
    // file holds the colour, the author texts and the uninterpreted bytes.
    // Take those from the file now, through the handle that writes where
    // there is one, and lay the controls over them again.
    if (file) {
      FSettings = ReadRecord(*file);
    } else {
      TFileStream reader = TFileStream::OpenRead(FDataFileName);
      FSettings = ReadRecord(reader);
    }
    if (std::optional<SaverSettings> user = ReadUserSettings()) FSettings = *user;
    FRecordRead = true;
    ControlsToSettings();
  }
  std::array<std::uint8_t, kSettingsSize> bytes{};
  SerializeSettings(FSettings, bytes);
  WriteActiveSettings(file, bytes);
}

void TSaverConfig::ChangeEffectChecked(int k, bool checked) {
  if (FControls.EffectChecked(k) == checked) return;
  FControls.SetEffectChecked(k, checked);
  Dispatch(ceImageSizeComboBoxChange);
}

void TSaverConfig::ChangeImageSizeText(const std::string& text) {
  if (FControls.ImageSizeText() == text) return;
  FControls.SetImageSizeText(text);
  Dispatch(ceImageSizeComboBoxChange);
}

void TSaverConfig::ChangeSpIntervalsText(const std::string& text) {
  if (FControls.SpIntervalsText() == text) return;
  FControls.SetSpIntervalsText(text);
  Dispatch(ceSpIntervalsChange);
}

void TSaverConfig::ChangeRadio(TConfigRadio radio) {
  if (FControls.RadioChecked(radio)) return;
  FControls.CheckRadio(radio);
  Dispatch(ceImageSizeComboBoxChange);
}

}  // namespace sv
