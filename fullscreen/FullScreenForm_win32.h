// The full-screen form's window: a top-most borderless form that hosts the
// saver thread on its canvas, and the system operations of its rules.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "fullscreen/FullScreenForm.h"
#include "platform/Form_win32.h"
#include "platform/Scoped_win32.h"

namespace sv {

class TWin32BackgroundSound;
class ISurface;

class TFullScreenWindow : public TForm, private IFullScreenHost {
 public:
  TFullScreenWindow();
  ~TFullScreenWindow() override;

  TfrmFullScreen& Form() { return FForm; }
  // Set after each copy of the saver thread to the canvas: the message loop
  // waits on it (RunDrawingMessageLoop). Null when no event could be made.
  HANDLE FramesDrawn() const { return FFramesDrawn.Get(); }
  bool IsDialogKey(const MSG& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void FormCreate() override;
  void FormShow() override;
  void FormPaint(const RECT& clip) override;
  void FormClose(TFormCloseAction& action) override;
  void FormMouseDown() override { FForm.FormMouseDown(); }
  void FormMouseMove() override { FForm.FormMouseMove(); }
  void FormMouseUp() override { FForm.FormMouseUp(); }
  bool MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  // IFullScreenHost
  std::string DataFilePath() override;
  bool FileExists(const std::string& path) override;
  void EndProcess(int exitCode) override;
  TFormRect VirtualScreen() override;
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  std::int32_t FormWidth() override { return Width(); }
  std::int32_t FormHeight() override { return Height(); }
  void Hide() override;
  void Close() override { TForm::Close(); }
  void SetScreenSaverRunning(bool running) override;
  void ShowCursor(bool show) override;
  std::shared_ptr<ISaverThreadControl> StartSaverThread(const TFormRect& rect) override;
  void SoundFormCreateSteps(const std::string& dataFile) override;
  void SoundFormShowSteps(const std::string& dataFile) override;
  void SoundFormCloseSteps() override;
  TDesktopPasswordSetting ReadDesktopPasswordSetting() override;
  std::string SystemDirectory() override;
  std::unique_ptr<IPasswordLibrary> LoadPasswordLibrary(const std::string& path) override;

  TfrmFullScreen FForm{*this};
  struct TSoundDeleter {
    void operator()(TWin32BackgroundSound* sound) const;
  };
  std::unique_ptr<TWin32BackgroundSound, TSoundDeleter> FSound;
  TScopedHandle FFramesDrawn{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  // The canvas: for each monitor's saver thread a device context of the window
  // of its own (threads do not share a DC), clipped to that monitor, and the
  // monitor's part of it as the thread's surface.
  struct TMonitorCanvas {
    HDC DC = nullptr;
    std::unique_ptr<ISurface> Window;   // the whole window
    std::unique_ptr<ISurface> Monitor;  // the monitor's part, the thread's
  };
  std::vector<TMonitorCanvas> FCanvases;
};

}  // namespace sv
