#include "fullscreen/FullScreenForm_win32.h"

#include <timeapi.h>

#include <optional>
#include <stdexcept>

#include "datafile/DataFile.h"
#include "datafile/PlatformSystem.h"
#include "engine/Surface.h"
#include "fullscreen/PasswordCheck.h"
#include "platform/Library_win32.h"
#include "platform/Registry_win32.h"
#include "platform/Scoped_win32.h"
#include "platform/Text_win32.h"
#include "platform/Timer_win32.h"
#include "sound/BackgroundSound.h"

#include "engine/DCSurface_win32.h"
#include "engine/OffsetSurface.h"
#include "engine/PreciseClock_win32.h"
#include "engine/SaverThread.h"
#include "fullscreen/MonitorLayout.h"
#include "sound/BackgroundSound_win32.h"

namespace sv {

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // The whole monitor: the work area leaves out the task bar, which the saver covers too.
  if (GetMonitorInfoW(monitor, &info))
    reinterpret_cast<std::vector<TMonitor>*>(data)->push_back(
        TMonitor{TRect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom},
                 (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  return TRUE;
}

std::vector<TMonitor> DisplayMonitors() {
  std::vector<TMonitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

// The rectangle that covers every monitor (SM_XVIRTUALSCREEN .. SM_CYVIRTUALSCREEN), in desktop
// coordinates: the primary monitor's top left corner is (0, 0), so it may start at negative ones.
// On a desk of one monitor, (0, 0, screen width, screen height).
TRect VirtualScreen() {
  const std::int32_t width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const std::int32_t height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0)
    return VirtualScreenOf(DisplayMonitors(),
                           TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  const std::int32_t left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const std::int32_t top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return TRect{left, top, left + width, top + height};
}

class TPasswordLibrary : public IPasswordLibrary {
 public:
  TPasswordLibrary(std::unique_ptr<ILibrary> library, HWND owner)
      : FLibrary(std::move(library)), FOwner(owner) {}
  std::optional<bool> VerifyScreenSavePwd() override {
    void* export_ = FLibrary->Symbol(kVerifyExport);
    if (!export_) return std::nullopt;
    using TVerify = BOOL(WINAPI*)(HWND);
    BOOL result = reinterpret_cast<TVerify>(export_)(FOwner);
    // Only the lowest byte of the result is the library's answer.
    return (static_cast<unsigned>(result) & 0xFFu) != 0;
  }

 private:
  std::unique_ptr<ILibrary> FLibrary;
  HWND FOwner;
};

// The password library's directory; empty when the system cannot tell, and
// then the library is looked for by its bare name.
std::string PasswordLibraryDirectory() {
  try {
    return PlatformSystem().SystemDirectory();
  } catch (const EAPIRoutines&) {
    return {};
  }
}

// The system timer at 1 ms for the saver's lifetime, so that the effects'
// pauses of a few milliseconds are not rounded up to the 15.6 ms tick; only
// where the saver thread's clock has no high-resolution timer to sleep on.
class TTimerResolution {
 public:
  explicit TTimerResolution(bool wanted) : FSet(wanted && timeBeginPeriod(1) == TIMERR_NOERROR) {}
  ~TTimerResolution() {
    if (FSet) timeEndPeriod(1);
  }
  TTimerResolution(const TTimerResolution&) = delete;
  TTimerResolution& operator=(const TTimerResolution&) = delete;

 private:
  bool FSet;
};

}  // namespace

int RunFullScreenSaver() {
  TTimerResolution resolution(!TPreciseClock::HighResolutionTimers());
  TFullScreenWindow window;
  window.Create();
  window.Show();
  int exitCode = RunDrawingMessageLoop(window.FramesDrawn());
  // A loop that ended without a close is stopped here as a close would; the
  // canvas goes only when the thread has finished or has been cut off from it.
  window.WaitForStoppedThread(kStoppedThreadWaitMs);
  return exitCode;
}

TFullScreenWindow::TFullScreenWindow() : FForm(*this, PasswordLibraryDirectory()) {}

void TFullScreenWindow::TSoundDeleter::operator()(TWin32BackgroundSound* sound) const {
  delete sound;
}

TFullScreenWindow::~TFullScreenWindow() = default;

void TFullScreenWindow::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.Caption = Widen(kFullScreenCaption);
  params.X = 0;
  params.Y = 0;
  params.Width = kDesignClientWidth;
  params.Height = kDesignClientHeight;
  params.ExStyle |= WS_EX_TOPMOST;
}

void TFullScreenWindow::FormCreate() {
  // The timer ticks from the form's creation, as its component does.
  const HWND window = Handle();
  FTimer1 = TWin32TimerFactory(window, [window](const std::string& message) {
              ShowErrorBox(window, message);
            }).CreateTimer();
  FTimer1->SetOnTimer([this] { FForm.Timer1Timer(); });
  FTimer1->SetInterval(kTimer1Interval);
  FTimer1->SetEnabled(true);
  FSound.reset(CreateBackgroundSound(Handle()).release());
  FDataFile = DataFilePath();
  const bool dataFilePresent = FileExists(FDataFile);
  // Every monitor, so that none keeps showing the desktop.
  if (dataFilePresent) {
    const TRect desk = VirtualScreen();
    SetBounds(desk.Left, desk.Top, desk.Right - desk.Left, desk.Bottom - desk.Top);
  }
  if (!FForm.FormCreate(dataFilePresent)) return;
  if (FSound) FSound->FormCreateSteps(FDataFile);
}

void TFullScreenWindow::FormShow() {
  if (!FForm.FormShow()) return;
  FForm.SaverThreadsStarted(StartSaverThreads());
  if (FSound) FSound->FormShowSteps(FDataFile);
}

void TFullScreenWindow::FormPaint(const RECT& clip) {
  FForm.FormPaint(TRect{clip.left, clip.top, clip.right, clip.bottom});
}

void TFullScreenWindow::HideTheShow() {
  if (FForm.HasSaverThread()) Hide();
}

void TFullScreenWindow::FormClose(TFormCloseAction& action) {
  HideTheShow();
  TCloseAction formAction = caHide;
  FForm.FormClose(formAction);
  if (FSound) FSound->FormCloseSteps();
  action = formAction == caNone ? fcaNone : fcaFree;
}

bool TFullScreenWindow::WaitForStoppedThread(std::int32_t timeoutMs) {
  HideTheShow();
  return FForm.WaitForStoppedThread(timeoutMs);
}

bool TFullScreenWindow::IsDialogKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.hwnd != Handle()) return false;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool alt = GetKeyState(VK_MENU) < 0;
  return TfrmFullScreen::DialogKey(static_cast<std::int32_t>(message.wParam), ctrl, alt);
}

bool TFullScreenWindow::MessageHandler(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  switch (message) {
    case WM_ERASEBKGND:
      result = FForm.WMEraseBkgnd();
      return true;
    case WM_SYSCOMMAND: {
      std::intptr_t formResult = 0;
      if (!FForm.WMSysCommand(static_cast<std::uintptr_t>(wParam), formResult)) return false;
      result = formResult;
      return true;
    }
    case WM_KEYDOWN:
      result = 0;
      EndOn(FForm.WMKeyDown(static_cast<std::int32_t>(wParam)));
      return true;
    case WM_SYSKEYDOWN:
      result = 0;
      EndOn(FForm.WMSysKeyDown(static_cast<std::int32_t>(wParam)));
      return true;
    case WM_DISPLAYCHANGE:
      result = 0;
      EndOn(FForm.WMDisplayChange());
      return true;
    default:
      return false;
  }
}

void TFullScreenWindow::EndProcess(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
}

void TFullScreenWindow::SetScreenSaverRunning(bool running) {
  BOOL previous = FALSE;
  SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, running ? 1 : 0, &previous, 0);
}

void TFullScreenWindow::ShowCursor(bool show) {
  ::ShowCursor(show ? TRUE : FALSE);
}

TSaverThreadGroup TFullScreenWindow::StartSaverThreads() {
  RECT window{};
  GetWindowRect(Handle(), &window);
  std::vector<TRect> areas = MonitorAreas(
      TRect{window.left, window.top, window.left + Width(), window.top + Height()}, DisplayMonitors());
  TSaverThreadGroup group;
  // Shared only where there is more than one monitor: alone, a monitor's
  // random order is the single-screen one.
  std::shared_ptr<TPictureClaims> claims;
  if (areas.size() > 1) claims = std::make_shared<TPictureClaims>(static_cast<std::int32_t>(areas.size()));
  try {
    for (std::size_t k = 0; k < areas.size(); ++k) {
      const TRect& area = areas[k];
      if (FCanvases.size() <= k) {
        TMonitorCanvas canvas{TScopedWindowDC(Handle()), nullptr, nullptr};
        if (!canvas.DC.Get()) throw std::runtime_error(SystemErrorText(GetLastError()));
        // The gaps of an uneven layout and the other monitors stay untouched whatever a copy asks.
        IntersectClipRect(canvas.DC.Get(), area.Left, area.Top, area.Right, area.Bottom);
        canvas.Window = std::make_unique<TDCSurface>(canvas.DC.Get(), true, FFramesDrawn.Get());
        canvas.Monitor = std::make_unique<TOffsetSurface>(*canvas.Window, area.Left, area.Top);
        FCanvases.push_back(std::move(canvas));
      }
      const TRect local{0, 0, area.Right - area.Left, area.Bottom - area.Top};
      group.Add(area,
                TSaverThread::Start(FCanvases[k].Monitor.get(), local, TSize{local.Right, local.Bottom},
                                    &PreciseClock(), TMonitorShare{static_cast<std::int32_t>(k), claims}));
    }
  } catch (...) {
    // The monitors that started must be off the canvas before the error goes on.
    group.Terminate();
    group.WaitOrReleaseSurface(kStoppedThreadWaitMs);
    throw;
  }
  return group;
}

static_assert(rtSz == REG_SZ && rtExpandSz == REG_EXPAND_SZ && rtBinary == REG_BINARY &&
              rtDword == REG_DWORD && rtDwordBigEndian == REG_DWORD_BIG_ENDIAN && rtMultiSz == REG_MULTI_SZ &&
              rtQword == REG_QWORD);

TDesktopPasswordSetting TFullScreenWindow::ReadDesktopPasswordSetting() {
  TDesktopPasswordSetting setting;
  TRegistry registry(HKEY_CURRENT_USER);
  setting.KeyOpened = registry.OpenKeyReadOnly(kDesktopKey);
  if (!setting.KeyOpened) return setting;
  TRegistryData data = registry.ReadValue(kUsePasswordValue);
  if (data.Present) setting.ScreenSaveUsePassword = DecodeRegistryValue(data.Type, data.Bytes);
  return setting;
}

std::unique_ptr<IPasswordLibrary> TFullScreenWindow::LoadPasswordLibrary(const std::string& path) {
  std::unique_ptr<ILibrary> library = TWin32LibraryLoader().Load(path);
  if (!library) return nullptr;
  return std::make_unique<TPasswordLibrary>(std::move(library), Handle());
}

}  // namespace sv
