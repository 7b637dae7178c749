// The media player for sound files other than MP3: the media control
// interface's string commands, the device chosen from the file's extension.
// It opens a file, plays it once in the background and closes the device when
// it is destroyed.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace sv {

// The platform's media device error: the media control interface refused a
// command; the message is the system's text for it.
class EMediaDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMciMediaPlayer {
 public:
  // notify: the window that receives the play command's completion notice
  // (MM_MCINOTIFY), which it may ignore.
  explicit TMciMediaPlayer(HWND notify);
  ~TMciMediaPlayer();
  TMciMediaPlayer(const TMciMediaPlayer&) = delete;
  TMciMediaPlayer& operator=(const TMciMediaPlayer&) = delete;

  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  // Throws EMediaDeviceError with the system's text when the file cannot be opened.
  void Open();
  // Returns at once; a failed play command stays silent and raises nothing.
  void Play();
  void Close();

 private:
  HWND FNotify;
  std::string FFileName;
  std::wstring FAlias;
  bool FOpen = false;
};

}  // namespace sv
