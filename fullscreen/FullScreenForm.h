// The full-screen saver form: placement, the system flag and the cursor, the
// saver thread's start and stop, and the dismissal rules with the password
// check. All of it runs on the window thread; the window itself is the host's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fullscreen/FullScreenHost.h"
#include "fullscreen/SaverThreadControl.h"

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

class TfrmFullScreen {
 public:
  explicit TfrmFullScreen(IFullScreenHost& host) : FHost(host) {}
  TfrmFullScreen(const TfrmFullScreen&) = delete;
  TfrmFullScreen& operator=(const TfrmFullScreen&) = delete;

  // Form events.
  void FormCreate();
  void FormShow();
  void FormPaint(const TFormRect& clipRect);
  void FormClose(TCloseAction& action);
  void FormMouseDown();
  void FormMouseMove();
  void FormMouseUp();
  void Timer1Timer();

  // Message handlers; each returns the message's result. The caller passes
  // a WM_SYSCOMMAND on to the default handling when WMSysCommand says so.
  std::intptr_t WMEraseBkgnd() { return 0; }
  bool WMSysCommand(std::uintptr_t command, std::intptr_t& result);
  // WM_KEYDOWN and WM_SYSKEYDOWN; neither goes on to the default handling.
  void WMKeyDown(std::int32_t virtualKey);
  void WMSysKeyDown(std::int32_t virtualKey);
  // WM_DISPLAYCHANGE: ends the saver through the password check like input.
  void WMDisplayChange();

  // The form takes Tab without Ctrl and Alt (alone or with Shift) for moving
  // the focus before the key handlers see it; true when it took the key.
  static bool DialogKey(std::int32_t virtualKey, bool ctrlDown, bool altDown);

  // After the message loop: stops the saver as a close does, if nothing has
  // yet, then waits, bounded, for the thread so that the canvas can go; when
  // the wait times out the thread is cut off from the canvas instead. True
  // when the thread had finished.
  bool WaitForStoppedThread(std::int32_t timeoutMs);

  bool HasSaverThread() const { return FSaverThread != nullptr; }
  std::int32_t MoveTolerance() const { return FMoveTolerance; }

 private:
  void MouseActivity();
  void TryDismiss();
  void StopSaver();
  // Stops the thread and undoes the system flag and the hidden cursor, each once.
  void ReleaseSaver();

  IFullScreenHost& FHost;
  std::shared_ptr<ISaverThreadControl> FSaverThread;
  std::int32_t FMoveTolerance = 0;
  // The thread that was asked to stop; the canvas must outlive it.
  std::shared_ptr<ISaverThreadControl> FStoppedThread;
  // FormCreate set the system flag and hid the cursor, and nothing has undone
  // them yet. Kept apart from the thread so that a FormShow that could not
  // create one still undoes them, once.
  bool FSaverStateSet = false;
  std::string FDataFile;
};

}  // namespace sv
