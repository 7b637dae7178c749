#include "platform/MediaPlayer_win32.h"

#include <mmsystem.h>

#include "platform/Text_win32.h"

namespace sv {

namespace {

std::string MciErrorText(MCIERROR error) {
  wchar_t text[256] = {};
  if (!mciGetErrorStringW(error, text, 256) || !text[0]) return "Media device error " + std::to_string(error);
  return Narrow(text);
}

}  // namespace

TMciMediaPlayer::TMciMediaPlayer(HWND notify) : FNotify(notify) {
  static unsigned next = 0;
  FAlias = L"svsound" + std::to_wstring(++next);
}

TMciMediaPlayer::~TMciMediaPlayer() {
  Close();
}

void TMciMediaPlayer::Open() {
  Close();
  // No device type: the media control interface picks the device that is
  // registered for the file's extension.
  std::wstring command = L"open \"" + Widen(FFileName) + L"\" alias " + FAlias;
  MCIERROR error = mciSendStringW(command.c_str(), nullptr, 0, nullptr);
  if (error != 0) throw EMediaDeviceError(MciErrorText(error));
  FOpen = true;
}

void TMciMediaPlayer::Play() {
  if (!FOpen) return;
  // Asks for the completion notice and returns at once; a failure leaves the
  // sound silent.
  std::wstring command = L"play " + FAlias + (FNotify ? L" notify" : L"");
  mciSendStringW(command.c_str(), nullptr, 0, FNotify);
}

void TMciMediaPlayer::Close() {
  if (!FOpen) return;
  FOpen = false;
  mciSendStringW((L"close " + FAlias).c_str(), nullptr, 0, nullptr);
}

}  // namespace sv
