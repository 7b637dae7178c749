#include "fullscreen/FullScreenForm.h"

#include "fullscreen/PasswordCheck.h"

namespace sv {

void TfrmFullScreen::FormCreate() {
  FDataFile = FHost.DataFilePath();
  if (!FHost.FileExists(FDataFile)) {
    FHost.EndProcess(1);
    return;
  }
  // Every monitor, so that none keeps showing the desktop.
  const TFormRect desk = FHost.VirtualScreen();
  FHost.SetBounds(desk.Left, desk.Top, desk.Right - desk.Left, desk.Bottom - desk.Top);
  FHost.SetScreenSaverRunning(true);
  FMoveTolerance = kToleratedMouseEvents;
  FHost.ShowCursor(false);
  FSaverStateSet = true;
  FHost.SoundFormCreateSteps(FDataFile);
}

void TfrmFullScreen::FormShow() {
  if (FSaverThread) return;
  FSaverThread = FHost.StartSaverThread(TFormRect{0, 0, FHost.FormWidth(), FHost.FormHeight()});
  FHost.SoundFormShowSteps(FDataFile);
}

void TfrmFullScreen::FormPaint(const TFormRect& clipRect) {
  if (FSaverThread) FSaverThread->AddUpdateRect(clipRect);
}

void TfrmFullScreen::ReleaseSaver() {
  if (FSaverThread) {
    FSaverThread->Terminate();
    FStoppedThread = std::move(FSaverThread);
    // Off the screen at once; the window and its canvas stay until the
    // thread has finished.
    FHost.Hide();
  }
  if (FSaverStateSet) {
    FSaverStateSet = false;
    FHost.SetScreenSaverRunning(false);
    FHost.ShowCursor(true);
  }
}

void TfrmFullScreen::StopSaver() {
  ReleaseSaver();
  FHost.Close();
}

void TfrmFullScreen::FormClose(TCloseAction& action) {
  ReleaseSaver();
  FHost.SoundFormCloseSteps();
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

void TfrmFullScreen::WMKeyDown(std::int32_t) {
  TryDismiss();
}

void TfrmFullScreen::WMSysKeyDown(std::int32_t) {
  TryDismiss();
}

void TfrmFullScreen::WMDisplayChange() {
  // A monitor came or went, or a mode changed: the window and the monitors'
  // layouts no longer fit the desk. The saver ends as on input, so that a
  // password still guards it.
  TryDismiss();
}

void TfrmFullScreen::FormMouseDown() {
  TryDismiss();
}

void TfrmFullScreen::FormMouseMove() {
  MouseActivity();
}

void TfrmFullScreen::FormMouseUp() {
  MouseActivity();
}

void TfrmFullScreen::Timer1Timer() {
  FMoveTolerance = kToleratedMouseEvents;
}

void TfrmFullScreen::MouseActivity() {
  if (FMoveTolerance > 0) {
    --FMoveTolerance;
    return;
  }
  TryDismiss();
}

void TfrmFullScreen::TryDismiss() {
  TDesktopPasswordSetting setting = FHost.ReadDesktopPasswordSetting();
  if (!PasswordProtectionOn(setting)) {
    StopSaver();
    return;
  }
  FHost.ShowCursor(true);
  std::unique_ptr<IPasswordLibrary> library =
      FHost.LoadPasswordLibrary(PasswordLibraryPath(FHost.SystemDirectory()));
  if (!library) {
    StopSaver();
  } else {
    // A library without the export cannot ask: the saver ends as when the
    // library is missing.
    std::optional<bool> accepted = library->VerifyScreenSavePwd();
    if (!accepted || *accepted) StopSaver();
    library.reset();
  }
  FMoveTolerance = kToleratedMouseEvents;
  FHost.ShowCursor(false);
}

bool TfrmFullScreen::WaitForStoppedThread(std::int32_t timeoutMs) {
  // A loop that ended without a close (a WM_QUIT from elsewhere) has not
  // undone the system flag and the cursor yet.
  ReleaseSaver();
  if (!FStoppedThread) return true;
  return WaitOrReleaseSurface(*FStoppedThread, timeoutMs);
}

}  // namespace sv
