// The background sound over Win32: waveOut, MCI, LoadLibrary and SetTimer.
#pragma once

#include <windows.h>

#include <memory>

#include "sound/BackgroundSound.h"

namespace sv {

// owner: the full-screen form's window, which owns the player's timer and the
// error boxes.
std::unique_ptr<TBackgroundSound> CreateBackgroundSound(HWND owner);

}  // namespace sv
