// The full-screen saver mode: the top-most borderless form that hosts the
// saver threads on its canvas, the system operations of its rules, and its
// message loop.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "fullscreen/FullScreenForm.h"
#include "platform/Form_win32.h"
#include "platform/Scoped_win32.h"
#include "platform/Timer.h"

namespace sv {

// Runs the full-screen saver form until it has closed and returns the
// process's exit code; the caller then gives the foreground back to
// PreviousForegroundWindow. Without a data file the process ends inside with
// exit code 1 before anything is shown.
int RunFullScreenSaver();

class TWin32BackgroundSound;
class ISurface;

class TFullScreenWindow : public TForm, private IFullScreenHost {
 public:
  TFullScreenWindow();
  ~TFullScreenWindow() override;

  // Set after each copy of the saver thread to the canvas: the message loop
  // waits on it (RunDrawingMessageLoop). Null when no event could be made.
  HANDLE FramesDrawn() const { return FFramesDrawn.Get(); }
  bool IsDialogKey(const MSG& message) override;
  // After the message loop: the stop as a close does it, if nothing has yet,
  // then the bounded wait for the saver threads (TfrmFullScreen's).
  bool WaitForStoppedThread(std::int32_t timeoutMs);

 protected:
  void CreateParams(TCreateParams& params) override;
  void FormCreate() override;
  void FormShow() override;
  void FormPaint(const RECT& clip) override;
  void FormClose(TFormCloseAction& action) override;
  void FormMouseDown() override { EndOn(FForm.FormMouseDown()); }
  void FormMouseMove() override { EndOn(FForm.FormMouseMove()); }
  void FormMouseUp() override { EndOn(FForm.FormMouseUp()); }
  bool MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  // Closes the window when the form's rules end the saver.
  void EndOn(bool saverEnds) {
    if (saverEnds) Close();
  }
  // Off the screen at once when a slide show is on it; the window and its
  // canvas stay until the threads have finished.
  void HideTheShow();
  // The slide show on the canvas, already drawing: one saver thread a monitor,
  // each laid out for its own monitor's size. Throws the data file's errors
  // when it cannot be constructed.
  TSaverThreadGroup StartSaverThreads();

  // IFullScreenHost
  void EndProcess(int exitCode) override;
  void SetScreenSaverRunning(bool running) override;
  void ShowCursor(bool show) override;
  TDesktopPasswordSetting ReadDesktopPasswordSetting() override;
  std::unique_ptr<IPasswordLibrary> LoadPasswordLibrary(const std::string& path) override;

  TfrmFullScreen FForm;
  std::string FDataFile;
  std::unique_ptr<ITimer> FTimer1;
  struct TSoundDeleter {
    void operator()(TWin32BackgroundSound* sound) const;
  };
  std::unique_ptr<TWin32BackgroundSound, TSoundDeleter> FSound;
  TScopedHandle FFramesDrawn{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // The canvas: for each monitor's saver thread a device context of the window
  // of its own (threads do not share a DC), clipped to that monitor, and the
  // monitor's part of it as the thread's surface.
  struct TMonitorCanvas {
    TScopedWindowDC DC;
    std::unique_ptr<ISurface> Window;   // the whole window
    std::unique_ptr<ISurface> Monitor;  // the monitor's part, the thread's
  };
  std::vector<TMonitorCanvas> FCanvases;
};

}  // namespace sv
