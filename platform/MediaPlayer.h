// The platform's media player for sound files other than MP3. The Win32
// player (the media control interface) is in MediaPlayer_win32.
#pragma once

#include <stdexcept>
#include <string>

namespace sv {

// The platform's media device error: the media control interface refused a
// command; the message is the system's text for it.
class EMediaDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens a file with the device its extension selects, plays it once in the
// background and closes the device when it is destroyed.
class IMediaPlayer {
 public:
  virtual ~IMediaPlayer() = default;
  virtual void SetFileName(const std::string& fileName) = 0;
  // Throws EMediaDeviceError with the system's text when the file cannot be opened.
  virtual void Open() = 0;
  // Returns at once; a failed play command stays silent and raises nothing.
  virtual void Play() = 0;
  virtual void Close() = 0;
};

}  // namespace sv
