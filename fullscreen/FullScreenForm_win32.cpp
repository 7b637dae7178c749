#include "fullscreen/FullScreenForm_win32.h"

#include <optional>
#include <stdexcept>

#include "datafile/DataFile.h"
#include "engine/Surface.h"
#include "fullscreen/PasswordCheck.h"
#include "platform/Registry_win32.h"
#include "platform/Scoped_win32.h"
#include "platform/Text_win32.h"
#include "sound/BackgroundSound.h"

#include "engine/DCSurface_win32.h"
#include "engine/OffsetSurface.h"
#include "fullscreen/EngineSaverThread.h"
#include "fullscreen/MonitorLayout.h"
#include "fullscreen/PreciseClock_win32.h"
#include "fullscreen/SaverThreadGroup.h"
#include "sound/BackgroundSound_win32.h"

namespace sv {

namespace {

constexpr UINT_PTR kTimer1 = 1;

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // The whole monitor: the work area leaves out the task bar, which the saver covers too.
  if (GetMonitorInfoW(monitor, &info))
    reinterpret_cast<std::vector<TMonitor>*>(data)->push_back(TMonitor{
        TFormRect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom},
        (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  return TRUE;
}

std::vector<TMonitor> DisplayMonitors() {
  std::vector<TMonitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

class TPasswordLibrary : public IPasswordLibrary {
 public:
  TPasswordLibrary(HMODULE library, HWND owner) : FLibrary(library), FOwner(owner) {}
  std::optional<bool> VerifyScreenSavePwd() override {
    FARPROC export_ = GetProcAddress(FLibrary.Get(), kVerifyExport);
    if (!export_) return std::nullopt;
    using TVerify = BOOL(WINAPI*)(HWND);
    BOOL result = reinterpret_cast<TVerify>(reinterpret_cast<void*>(export_))(FOwner);
    // Only the lowest byte of the result is the library's answer.
    return (static_cast<unsigned>(result) & 0xFFu) != 0;
  }

 private:
  TScopedLibrary FLibrary;
  HWND FOwner;
};

}  // namespace

TFullScreenWindow::TFullScreenWindow() = default;

void TFullScreenWindow::TSoundDeleter::operator()(TWin32BackgroundSound* sound) const {
  delete sound;
}

TFullScreenWindow::~TFullScreenWindow() {
  for (TMonitorCanvas& canvas : FCanvases) {
    canvas.Monitor.reset();
    canvas.Window.reset();
    if (canvas.DC) ReleaseDC(Handle(), canvas.DC);
  }
}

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
  SetTimer(kTimer1, kTimer1Interval, [this] { FForm.Timer1Timer(); });
  FSound.reset(CreateBackgroundSound(Handle()).release());
  FForm.FormCreate();
}

void TFullScreenWindow::FormShow() {
  FForm.FormShow();
}

void TFullScreenWindow::FormPaint(const RECT& clip) {
  FForm.FormPaint(TFormRect{clip.left, clip.top, clip.right, clip.bottom});
}

void TFullScreenWindow::FormClose(TFormCloseAction& action) {
  TCloseAction formAction = caHide;
  FForm.FormClose(formAction);
  action = formAction == caNone ? fcaNone : fcaFree;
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
      FForm.WMKeyDown(static_cast<std::int32_t>(wParam));
      return true;
    case WM_SYSKEYDOWN:
      result = 0;
      FForm.WMSysKeyDown(static_cast<std::int32_t>(wParam));
      return true;
    case WM_DISPLAYCHANGE:
      result = 0;
      FForm.WMDisplayChange();
      return true;
    default:
      return false;
  }
}

std::string TFullScreenWindow::DataFilePath() {
  return sv::DataFilePath();
}

bool TFullScreenWindow::FileExists(const std::string& path) {
  return sv::FileExists(path);
}

void TFullScreenWindow::EndProcess(int exitCode) {
  ExitProcess(static_cast<UINT>(exitCode));
}

TFormRect TFullScreenWindow::VirtualScreen() {
  const std::int32_t width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const std::int32_t height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0)
    return VirtualScreenOf(DisplayMonitors(),
                           TFormRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  const std::int32_t left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const std::int32_t top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return TFormRect{left, top, left + width, top + height};
}

void TFullScreenWindow::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                                  std::int32_t height) {
  TForm::SetBounds(left, top, width, height);
}

void TFullScreenWindow::Hide() {
  TForm::Hide();
}

void TFullScreenWindow::SetScreenSaverRunning(bool running) {
  BOOL previous = FALSE;
  SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, running ? 1 : 0, &previous, 0);
}

void TFullScreenWindow::ShowCursor(bool show) {
  ::ShowCursor(show ? TRUE : FALSE);
}

std::shared_ptr<ISaverThreadControl> TFullScreenWindow::StartSaverThread(const TFormRect& rect) {
  RECT window{};
  GetWindowRect(Handle(), &window);
  std::vector<TFormRect> areas =
      MonitorAreas(TFormRect{window.left, window.top, window.left + rect.Right, window.top + rect.Bottom},
                   DisplayMonitors());
  auto group = std::make_shared<TSaverThreadGroup>();
  // Shared only where there is more than one monitor: alone, a monitor's
  // random order is the single-screen one.
  std::shared_ptr<TPictureClaims> claims;
  if (areas.size() > 1) claims = std::make_shared<TPictureClaims>(static_cast<std::int32_t>(areas.size()));
  try {
    for (std::size_t k = 0; k < areas.size(); ++k) {
      const TFormRect& area = areas[k];
      if (FCanvases.size() <= k) {
        TMonitorCanvas canvas;
        canvas.DC = GetDC(Handle());
        if (!canvas.DC) throw std::runtime_error(SystemErrorText(GetLastError()));
        // The gaps of an uneven layout and the other monitors stay untouched whatever a copy asks.
        IntersectClipRect(canvas.DC, area.Left, area.Top, area.Right, area.Bottom);
        canvas.Window = std::make_unique<TDCSurface>(canvas.DC, true, FFramesDrawn.Get());
        canvas.Monitor = std::make_unique<TOffsetSurface>(*canvas.Window, area.Left, area.Top);
        FCanvases.push_back(std::move(canvas));
      }
      const TFormRect local{0, 0, area.Right - area.Left, area.Bottom - area.Top};
      group->Add(
          area, StartEngineSaverThread(FCanvases[k].Monitor.get(), local, TSize{local.Right, local.Bottom},
                                       &PreciseClock(), TMonitorShare{static_cast<std::int32_t>(k), claims}));
    }
  } catch (...) {
    // The monitors that started must be off the canvas before the error goes on.
    group->Terminate();
    WaitOrReleaseSurface(*group, kStoppedThreadWaitMs);
    throw;
  }
  return group;
}

void TFullScreenWindow::SoundFormCreateSteps(const std::string& dataFile) {
  if (FSound) FSound->FormCreateSteps(dataFile);
}

void TFullScreenWindow::SoundFormShowSteps(const std::string& dataFile) {
  if (FSound) FSound->FormShowSteps(dataFile);
}

void TFullScreenWindow::SoundFormCloseSteps() {
  if (FSound) FSound->FormCloseSteps();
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

std::string TFullScreenWindow::SystemDirectory() {
  wchar_t buffer[MAX_PATH] = L"";
  UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return Narrow(std::wstring(buffer, n));
}

std::unique_ptr<IPasswordLibrary> TFullScreenWindow::LoadPasswordLibrary(const std::string& path) {
  HMODULE library = LoadLibraryW(Widen(path).c_str());
  if (!library) return nullptr;
  return std::make_unique<TPasswordLibrary>(library, Handle());
}

}  // namespace sv
