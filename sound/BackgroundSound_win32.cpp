#include "sound/BackgroundSound_win32.h"

#include <mmsystem.h>

#include "platform/Form_win32.h"
#include "platform/Library_win32.h"
#include "platform/MediaPlayer_win32.h"
#include "platform/Timer_win32.h"

namespace sv {

namespace {

class TWin32SoundSystem : public ISoundSystem {
 public:
  std::uint32_t WaveOutDeviceCount() override { return waveOutGetNumDevs(); }
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

// The same top-most error box as every other handler of the form shows.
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
