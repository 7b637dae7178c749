#include "fullscreen/FullScreenForm.h"

#include <utility>

namespace sv {

bool TfrmFullScreen::FormCreate(bool dataFilePresent) {
  if (!dataFilePresent) {
    FHost.EndProcess(1);
    return false;
  }
  FHost.SetScreenSaverRunning(true);
  FMoveTolerance = kToleratedMouseEvents;
  FHost.ShowCursor(false);
  FSaverStateSet = true;
  return true;
}

void TfrmFullScreen::FormPaint(const TRect& clipRect) {
  FSaverThreads.AddUpdateRect(clipRect);
}

void TfrmFullScreen::ReleaseSaver() {
  if (HasSaverThread()) {
    FSaverThreads.Terminate();
    FStoppedThreads = std::exchange(FSaverThreads, {});
  }
  if (FSaverStateSet) {
    FSaverStateSet = false;
    FHost.SetScreenSaverRunning(false);
    FHost.ShowCursor(true);
  }
}

void TfrmFullScreen::FormClose(TCloseAction& action) {
  ReleaseSaver();
  action = caFree;
}

bool TfrmFullScreen::WMSysCommand(std::uintptr_t command, std::intptr_t& result) {
  // Only the exact value: the low four bits are the system's own and a value
  // that differs in them is another command.
  if (command != kScScreenSave) return false;
  result = 1;
  return true;
}

bool TfrmFullScreen::DialogKey(std::int32_t virtualKey, bool ctrlDown, bool altDown) {
  return virtualKey == kVkTab && !ctrlDown && !altDown;
}

bool TfrmFullScreen::WMKeyDown(std::int32_t) {
  return TryDismiss();
}

bool TfrmFullScreen::WMSysKeyDown(std::int32_t) {
  return TryDismiss();
}

bool TfrmFullScreen::WMDisplayChange() {
  // A monitor came or went, or a mode changed: the window and the monitors'
  // layouts no longer fit the desk. The saver ends as on input, so that a
  // password still guards it.
  return TryDismiss();
}

bool TfrmFullScreen::FormMouseDown() {
  return TryDismiss();
}

bool TfrmFullScreen::FormMouseMove() {
  return MouseActivity();
}

bool TfrmFullScreen::FormMouseUp() {
  return MouseActivity();
}

void TfrmFullScreen::Timer1Timer() {
  FMoveTolerance = kToleratedMouseEvents;
}

bool TfrmFullScreen::MouseActivity() {
  if (FMoveTolerance > 0) {
    --FMoveTolerance;
    return false;
  }
  return TryDismiss();
}

bool TfrmFullScreen::TryDismiss() {
  if (!PasswordProtectionOn(FHost.ReadDesktopPasswordSetting())) return true;
  FHost.ShowCursor(true);
  bool ends = true;
  if (std::unique_ptr<IPasswordLibrary> library =
          FHost.LoadPasswordLibrary(PasswordLibraryPath(FSystemDirectory))) {
    // A library without the export cannot ask: the saver ends as when the
    // library is missing.
    std::optional<bool> accepted = library->VerifyScreenSavePwd();
    ends = !accepted || *accepted;
  }
  FMoveTolerance = kToleratedMouseEvents;
  FHost.ShowCursor(false);
  return ends;
}

bool TfrmFullScreen::WaitForStoppedThread(std::int32_t timeoutMs) {
  // A loop that ended without a close (a WM_QUIT from elsewhere) has not
  // undone the system flag and the cursor yet.
  ReleaseSaver();
  return FStoppedThreads.WaitOrReleaseSurface(timeoutMs);
}

}  // namespace sv
