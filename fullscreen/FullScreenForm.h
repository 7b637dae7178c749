// The full-screen saver form: placement, the system flag and the cursor, when
// the saver threads start and their stop, and the dismissal rules with the
// password check. All of it runs on the window thread; the window itself is the
// host's, and it starts the threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/SaverThread.h"
#include "fullscreen/PasswordCheck.h"

namespace sv {

inline constexpr const char* kFullScreenCaption = "Full Screen - Screen Saver Window ";
inline constexpr std::int32_t kDesignClientWidth = 800;
inline constexpr std::int32_t kDesignClientHeight = 553;
inline constexpr std::uint32_t kTimer1Interval = 2000;  // ms
inline constexpr std::int32_t kToleratedMouseEvents = 6;
inline constexpr std::uintptr_t kScScreenSave = 0xF140;
inline constexpr std::int32_t kVkTab = 0x09;

// What the form does with the window at the end of FormClose.
enum TCloseAction : std::int32_t { caNone, caHide, caFree, caMinimize };

// A loaded password library; unloaded when destroyed.
class IPasswordLibrary {
 public:
  virtual ~IPasswordLibrary() = default;
  // Calls "VerifyScreenSavePwd" with the form's window; nullopt when the
  // library has no such export.
  virtual std::optional<bool> VerifyScreenSavePwd() = 0;
};

// The system calls of the form's rules. The Win32 window implements them; the
// native tests use a recording fake.
class IFullScreenHost {
 public:
  virtual ~IFullScreenHost() = default;
  // Ends the process with that exit code. The real host never returns; a fake
  // does, and the form then returns from the handler at once.
  virtual void EndProcess(int exitCode) = 0;
  // SPI_SETSCREENSAVERRUNNING.
  virtual void SetScreenSaverRunning(bool running) = 0;
  // ShowCursor: raises (true) or lowers (false) the display count by one.
  virtual void ShowCursor(bool show) = 0;
  virtual TDesktopPasswordSetting ReadDesktopPasswordSetting() = 0;
  // The library at that path, or nullptr when it cannot be loaded.
  virtual std::unique_ptr<IPasswordLibrary> LoadPasswordLibrary(const std::string& path) = 0;
};

class TfrmFullScreen {
 public:
  // `systemDirectory`: where the password library is (empty: the bare name).
  TfrmFullScreen(IFullScreenHost& host, std::string systemDirectory)
      : FHost(host), FSystemDirectory(std::move(systemDirectory)) {}
  TfrmFullScreen(const TfrmFullScreen&) = delete;
  TfrmFullScreen& operator=(const TfrmFullScreen&) = delete;

  // Form events. FormCreate without the data file ends the process with exit
  // code 1 before anything changes, and returns false (a fake host returns).
  bool FormCreate(bool dataFilePresent);
  // True when the slide show is to start: not while it runs. The window then
  // starts it and hands it over with SaverThreadsStarted.
  [[nodiscard]] bool FormShow() const { return !HasSaverThread(); }
  void SaverThreadsStarted(TSaverThreadGroup threads) { FSaverThreads = std::move(threads); }
  void FormPaint(const TRect& clipRect);
  // Stops the saver threads and undoes the system flag and the hidden cursor,
  // each once, however often it runs.
  void FormClose(TCloseAction& action);
  void Timer1Timer();

  // Input. Each returns true when the saver is to end: the window then closes,
  // which runs FormClose.
  [[nodiscard]] bool FormMouseDown();
  [[nodiscard]] bool FormMouseMove();
  [[nodiscard]] bool FormMouseUp();
  // WM_KEYDOWN and WM_SYSKEYDOWN; neither goes on to the default handling.
  [[nodiscard]] bool WMKeyDown(std::int32_t virtualKey);
  [[nodiscard]] bool WMSysKeyDown(std::int32_t virtualKey);
  // WM_DISPLAYCHANGE: ends the saver through the password check like input.
  [[nodiscard]] bool WMDisplayChange();

  // Message handlers; each returns the message's result. The caller passes
  // a WM_SYSCOMMAND on to the default handling when WMSysCommand says so.
  std::intptr_t WMEraseBkgnd() { return 0; }
  bool WMSysCommand(std::uintptr_t command, std::intptr_t& result);

  // The form takes Tab without Ctrl and Alt (alone or with Shift) for moving
  // the focus before the key handlers see it; true when it took the key.
  static bool DialogKey(std::int32_t virtualKey, bool ctrlDown, bool altDown);

  // After the message loop: stops the saver as a close does, if nothing has
  // yet, then waits, bounded, for the threads so that the canvas can go; when
  // the wait times out the threads are cut off from the canvas instead. True
  // when they had finished.
  bool WaitForStoppedThread(std::int32_t timeoutMs);

  bool HasSaverThread() const { return !FSaverThreads.Empty(); }
  std::int32_t MoveTolerance() const { return FMoveTolerance; }

 private:
  bool MouseActivity();
  bool TryDismiss();
  // Stops the threads and undoes the system flag and the hidden cursor, each once.
  void ReleaseSaver();

  IFullScreenHost& FHost;
  std::string FSystemDirectory;
  TSaverThreadGroup FSaverThreads;
  std::int32_t FMoveTolerance = 0;
  // The threads that were asked to stop; the canvas must outlive them.
  TSaverThreadGroup FStoppedThreads;
  // FormCreate set the system flag and hid the cursor, and nothing has undone
  // them yet. Kept apart from the threads so that a FormShow that could not
  // start them still undoes them, once.
  bool FSaverStateSet = false;
};

}  // namespace sv
