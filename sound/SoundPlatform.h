// What the sound subsystem needs from the platform: the library loader, the
// timers and the media player are platform/'s own; the rest is here.
#pragma once

#include <cstdint>

#include "platform/ErrorReporter.h"
#include "platform/Library.h"
#include "platform/MediaPlayer.h"
#include "platform/Timer.h"

namespace sv {

// The rest of the platform the sound steps ask.
class ISoundSystem {
 public:
  virtual ~ISoundSystem() = default;
  // Number of wave-out devices (waveOutGetNumDevs).
  virtual std::uint32_t WaveOutDeviceCount() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace sv
