// What the sound subsystem needs from the platform, as small interfaces: the
// Win32 implementations live in platform/*_win32 and sound/*_win32, the tests
// use scripted fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/ErrorReporter.h"

namespace sv {

// The platform's media device error: the media control interface refused a
// command; the message is the system's text for it.
class EMediaDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A loaded library file. Destroying it releases the library.
class ILibrary {
 public:
  virtual ~ILibrary() = default;
  // The entry point exported under exactly this name, or nullptr.
  virtual void* Symbol(const std::string& name) = 0;
};

class ILibraryLoader {
 public:
  virtual ~ILibraryLoader() = default;
  // Loads the library at path (a bare file name goes to the platform's search);
  // nullptr when it cannot be loaded.
  virtual std::unique_ptr<ILibrary> Load(const std::string& path) = 0;
};

// A repeating timer whose handler runs on the thread that owns it, between
// that thread's other work (never concurrently with it).
class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual void SetOnTimer(std::function<void()> handler) = 0;
  virtual void SetInterval(std::uint32_t milliseconds) = 0;
  virtual std::uint32_t Interval() const = 0;
  // An enabled timer with interval 0 never fires.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

class ITimerFactory {
 public:
  virtual ~ITimerFactory() = default;
  // A new timer: disabled, interval 0, no handler.
  virtual std::unique_ptr<ITimer> CreateTimer() = 0;
};

// The platform's media player for sound files other than MP3: opens a file
// with the device its extension selects, plays it once in the background and
// closes the device when it is destroyed.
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

// The rest of the platform the sound steps ask.
class ISoundSystem {
 public:
  virtual ~ISoundSystem() = default;
  // Number of wave-out devices (waveOutGetNumDevs).
  virtual std::uint32_t WaveOutDeviceCount() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace sv
