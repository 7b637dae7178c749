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
#include "fullscreen/EngineSaverThread.h"
#include "fullscreen/PreciseClock_win32.h"
#include "sound/BackgroundSound_win32.h"

namespace sv {

namespace {

constexpr UINT_PTR kTimer1 = 1;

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

void TFullScreenWindow::TSoundDeleter::operator()(TBackgroundSound* sound) const {
  delete sound;
}

TFullScreenWindow::~TFullScreenWindow() {
  FSurface.reset();
  if (FCanvasDC) ReleaseDC(Handle(), FCanvasDC);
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

std::int32_t TFullScreenWindow::ScreenWidth() {
  return GetSystemMetrics(SM_CXSCREEN);
}

std::int32_t TFullScreenWindow::ScreenHeight() {
  return GetSystemMetrics(SM_CYSCREEN);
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
  if (!FSurface) {
    FCanvasDC = GetDC(Handle());
    FSurface = std::make_unique<TDCSurface>(FCanvasDC, true, FFramesDrawn.Get());
  }
  return StartEngineSaverThread(FSurface.get(), rect, TSize{ScreenWidth(), ScreenHeight()}, &PreciseClock());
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
