// The settings dialog's logic: how the settings record maps onto the dialog's
// controls, and what OK, Cancel and Apply do. It works on the controls through
// ISaverConfigControls, so that the same rules drive the real dialog and the
// in-memory controls of the tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/SaverDataFile.h"
#include "platform/ErrorReporter.h"

namespace sv {

// The four radio buttons, in pairs: selecting one clears its partner.
enum TConfigRadio : int {
  crNormalize = 0,
  crRandomize = 1,
  crSoundOn = 2,
  crSoundOff = 3,
};

// The three read-only author edits of the second page.
enum TAuthorEdit : int {
  aeUrl = 0,
  aeCompanyName = 1,
  aeCopyright = 2,
};

// What the window layer reports; each runs one handler of TSaverConfig.
enum TConfigEvent : int {
  ceCancelBtnClick,
  ceApplyBtnClick,
  ceFormCreate,
  ceOKBtnClick,
  ceSpIntervalsChange,        // the spin box's text changed
  ceImageSizeComboBoxChange,  // the combo box, a check box or a radio button changed
};

// The combo box's two items; only the first, exactly, means ImageSizeMode 1.
inline constexpr std::string_view kImageSizeOriginal = "Original";
inline constexpr std::string_view kImageSizeFitToScreen = "Fit to screen";
inline constexpr std::int32_t kSpIntervalsStart = 5;

// The state of the dialog's controls. The setters only change the state: they
// raise no events; TSaverConfig raises the events of its own changes itself,
// the window layer those of the user's changes.
class ISaverConfigControls {
 public:
  virtual ~ISaverConfigControls() = default;

  // Effect check box k (0..15), in the order of EffectFlags.
  virtual bool EffectChecked(int k) const = 0;
  virtual void SetEffectChecked(int k, bool checked) = 0;
  // The combo box's text, as typed or selected.
  virtual std::string ImageSizeText() const = 0;
  virtual void SetImageSizeText(const std::string& text) = 0;
  // The spin box's text; its value is SpinValue(text).
  virtual std::string SpIntervalsText() const = 0;
  virtual void SetSpIntervalsText(const std::string& text) = 0;
  virtual bool RadioChecked(TConfigRadio radio) const = 0;
  // Selects `radio` and clears its partner.
  virtual void CheckRadio(TConfigRadio radio) = 0;
  // Author texts: bytes of the system's code page, as stored in the record.
  virtual std::string AuthorText(TAuthorEdit edit) const = 0;
  virtual void SetAuthorText(TAuthorEdit edit, const std::string& text) = 0;
  virtual bool ApplyBtnEnabled() const = 0;
  virtual void SetApplyBtnEnabled(bool enabled) = 0;
  // Closes the dialog; closing it ends the program.
  virtual void Close() = 0;
};

// The spin box's value of `text`: an optional run of blanks, then an optional
// sign and decimal digits within the 32-bit range, or "$" and one to eight hex
// digits taken as a 32-bit pattern; any other text counts as 0.
std::int32_t SpinValue(std::string_view text);
// The text that one press of the spin box's up (delta 1) or down (-1) button
// leaves; the value stops at the ends of the 32-bit range instead of wrapping.
std::string SpinStepText(std::string_view text, int delta);

// The settings dialog's form logic: its copy of the record, the data file's
// name and the handlers. Not copyable: the window layer keeps a reference.
class TSaverConfig {
 public:
  TSaverConfig(ISaverConfigControls& controls, IErrorReporter& errors);
  TSaverConfig(const TSaverConfig&) = delete;
  TSaverConfig& operator=(const TSaverConfig&) = delete;

  // Runs the handler of `event` as the platform runs an event handler: an
  // error that escapes it goes to the error reporter and the dialog goes on.
  void Dispatch(TConfigEvent event);
  // One press of the spin box's up or down button (or arrow key).
  void SpIntervalsStep(int delta);

  // The handlers; each may throw (the data file's stream errors). Closing
  // itself (destroying the form once closed) is the window layer's.
  void CancelBtnClick();
  void ApplyBtnClick();
  void FormCreate();
  void OKBtnClick();
  void SpIntervalsChange();
  void ImageSizeComboBoxChange();

  const SaverSettings& Settings() const { return FSettings; }
  const std::string& DataFileName() const { return FDataFileName; }

 private:
  void LoadSettings();
  void ControlsToSettings();
  void WriteSettings();

  // Programmatic changes of the controls; like the platform's controls they
  // raise their change event only when the state really changes.
  void ChangeEffectChecked(int k, bool checked);
  void ChangeImageSizeText(const std::string& text);
  void ChangeSpIntervalsText(const std::string& text);
  void ChangeRadio(TConfigRadio radio);

  ISaverConfigControls& FControls;
  IErrorReporter& FErrors;
  SaverSettings FSettings{};  // all zero until a data file is loaded
  // Whether FSettings came from the data file; until then a write reads the
  // record first, so that no byte is written that was not read.
  bool FRecordRead = false;
  std::string FDataFileName;
};

}  // namespace sv
