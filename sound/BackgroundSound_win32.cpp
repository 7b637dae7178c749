#include "sound/BackgroundSound_win32.h"

#include <mmsystem.h>

#include "platform/Library_win32.h"
#include "platform/MediaPlayer_win32.h"
#include "platform/Text_win32.h"
#include "platform/Timer_win32.h"

namespace sv {

namespace {

class TWin32SoundSystem : public ISoundSystem {
 public:
  std::uint32_t WaveOutDeviceCount() override { return waveOutGetNumDevs(); }
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

// The error box, captioned with the program's name the way the platform's
// application object captions its error boxes.
std::wstring ProgramTitle() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  std::size_t slash = name.find_last_of(L"\\/:");
  if (slash != std::wstring::npos) name = name.substr(slash + 1);
  std::size_t dot = name.find(L'.');
  if (dot != std::wstring::npos) name = name.substr(0, dot);
  return name.empty() ? L"Error" : name;
}

void ShowErrorBox(HWND owner, const std::string& message) {
  MessageBoxW(owner, Widen(message).c_str(), ProgramTitle().c_str(), MB_OK | MB_ICONERROR);
}

class TWin32ErrorReporter : public IErrorReporter {
 public:
  explicit TWin32ErrorReporter(HWND owner) : FOwner(owner) {}
  void ShowError(const std::string& message) override { ShowErrorBox(FOwner, message); }

 private:
  HWND FOwner;
};

}  // namespace

std::unique_ptr<TBackgroundSound> CreateBackgroundSound(HWND owner) {
  TSoundServices services;
  services.System = std::make_unique<TWin32SoundSystem>();
  services.LibraryLoader = std::make_unique<TWin32LibraryLoader>();
  services.TimerFactory = std::make_unique<TWin32TimerFactory>(
      owner, [owner](const std::string& message) { ShowErrorBox(owner, message); });
  services.MediaPlayer = std::make_unique<TMciMediaPlayer>(owner);
  services.ErrorReporter = std::make_unique<TWin32ErrorReporter>(owner);
  return std::make_unique<TBackgroundSound>(std::move(services));
}

}  // namespace sv
