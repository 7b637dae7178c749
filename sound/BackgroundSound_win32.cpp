/*
 * Carries out on Win32 what the portable sound steps hand back in their result records: a pause to
 * sleep through, a sound file to play over MCI, and error texts to show in a box.
 */
#include "sound/BackgroundSound_win32.h"

#include <mmsystem.h>

#include <exception>

#include "platform/Form_win32.h"

namespace sv {

// Members initialise in declaration order, so FTimers reads the member FShowError; the parameter
// has already been moved from by then.
TWin32BackgroundSound::TWin32BackgroundSound(HWND owner, TTimerErrorHandler showError)
    : FShowError(std::move(showError)),
      FTimers(owner, FShowError),
      FSaverMediaPlayer(owner),
      FSound(FLoader, FTimers) {}

void TWin32BackgroundSound::FormCreateSteps(const std::string& dataFile) {
  TSoundCreateSteps steps = FSound.FormCreateSteps(dataFile);
  if (!steps.Error.empty()) FShowError(steps.Error);
  if (steps.PauseMilliseconds != 0) Sleep(steps.PauseMilliseconds);
}

void TWin32BackgroundSound::FormShowSteps(const std::string& dataFile) {
  TSoundShowSteps steps = FSound.FormShowSteps(dataFile, waveOutGetNumDevs());
  if (steps.Started == stMediaPlayer) {
    // A media player failure becomes an ordinary step error, so nothing counts as started and the
    // text reaches the same box.
    try {
      FSaverMediaPlayer.SetFileName(SoundFilePath);
      FSaverMediaPlayer.Open();
      FSaverMediaPlayer.Play();
    } catch (const std::exception& e) {
      steps.Started = stNothing;
      steps.Error = SoundErrorText(e.what(), SoundFilePath);
    }
  }
  if (steps.Started != stNothing) FStarted = steps.Started;
  if (!steps.Error.empty()) FShowError(steps.Error);
}

std::unique_ptr<TWin32BackgroundSound> CreateBackgroundSound(HWND owner) {
  return std::make_unique<TWin32BackgroundSound>(
      owner, [owner](const std::string& message) { ShowErrorBox(owner, message); });
}

}  // namespace sv
