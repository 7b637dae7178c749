// The background sound over Win32: the portable sound steps, with what they
// leave to the platform done here: the pause, waveOutGetNumDevs, the media
// player (MCI) and the error box; the decoder library is loaded with
// LoadLibrary and polled from a SetTimer timer.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Library_win32.h"
#include "platform/MediaPlayer_win32.h"
#include "platform/Timer_win32.h"
#include "sound/BackgroundSound.h"

namespace sv {

class TWin32BackgroundSound {
 public:
  // owner: the full-screen form's window, which owns the player's timer and
  // receives the media player's notices. showError shows an error box, for the
  // sound steps and for the player's timer alike.
  TWin32BackgroundSound(HWND owner, TTimerErrorHandler showError);

  void FormCreateSteps(const std::string& dataFile);
  void FormShowSteps(const std::string& dataFile);
  void FormCloseSteps() { FSound.FormCloseSteps(); }

  TBackgroundSound& Sound() { return FSound; }
  // What FormShowSteps started.
  TSoundStarted Started() const { return FStarted; }

 private:
  TTimerErrorHandler FShowError;
  TWin32LibraryLoader FLoader;
  TWin32TimerFactory FTimers;
  // SaverMediaPlayer: closes its device when the form goes, after the player.
  TMciMediaPlayer FSaverMediaPlayer;
  TBackgroundSound FSound;
  TSoundStarted FStarted = stNothing;
};

// The full-screen form's sound, with the form's error box.
std::unique_ptr<TWin32BackgroundSound> CreateBackgroundSound(HWND owner);

}  // namespace sv
