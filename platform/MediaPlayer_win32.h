// The media player for sound files other than MP3: the media control
// interface's string commands, the device chosen from the file's extension.
#pragma once

#include <windows.h>

#include "platform/MediaPlayer.h"

namespace sv {

class TMciMediaPlayer : public IMediaPlayer {
 public:
  // notify: the window that receives the play command's completion notice
  // (MM_MCINOTIFY), which it may ignore.
  explicit TMciMediaPlayer(HWND notify);
  ~TMciMediaPlayer() override;

  void SetFileName(const std::string& fileName) override { FFileName = fileName; }
  void Open() override;
  void Play() override;
  void Close() override;

 private:
  HWND FNotify;
  std::string FFileName;
  std::wstring FAlias;
  bool FOpen = false;
};

}  // namespace sv
