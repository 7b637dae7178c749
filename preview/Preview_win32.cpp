#include "preview/Preview_win32.h"

#include <windows.h>

#include <exception>

#include "init/SavInit.h"
#include "platform/Form_win32.h"
#include "platform/Text_win32.h"
#include "preview/Preview.h"

#include "engine/DCSurface_win32.h"
#include "fullscreen/EngineSaverThread.h"
#include "fullscreen/PreciseClock_win32.h"

namespace sv {

namespace {

// How long the end waits for the stopped thread before the surface goes; its
// sleeps end at once on the stop, so only a decode or a copy in progress is
// left to finish.
constexpr std::int32_t kStoppedThreadWaitMs = 5000;
// The loop's wake while the thread draws: what another thread draws on a
// window reaches the screen when the window's own thread passes through its
// message wait (Wine's window surfaces are flushed there).
constexpr DWORD kDrawingWakeMs = 10;

LRESULT CALLBACK PreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PreviewMessage(message) == paPostQuit) PostMessageW(window, WM_QUIT, 0, 0);
  return DefWindowProcW(window, message, wParam, lParam);
}

// GetMessage's loop, ended by the first WM_QUIT, but waking every wakeMs.
void RunPreviewLoop() {
  MSG message{};
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, kDrawingWakeMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

}  // namespace

int RunPreview() {
  // Window handles are 32-bit values, sign-extended on 64-bit Windows.
  HWND parent = reinterpret_cast<HWND>(static_cast<INT_PTR>(ParentWindow));
  // A handle that names no window: nothing to draw into, nothing is shown.
  if (!IsWindow(parent)) return 0;

  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::wstring className = Widen(kPreviewClassName);
  WNDCLASSW windowClass{};
  windowClass.style = CS_PARENTDC;
  windowClass.lpfnWndProc = PreviewWndProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = className.c_str();
  RegisterClassW(&windowClass);

  RECT outer{};
  GetWindowRect(parent, &outer);
  PreviewRect = NormalisedPreviewRect(TFormRect{outer.left, outer.top, outer.right, outer.bottom});

  HWND child =
      CreateWindowExW(0, className.c_str(), Widen(kPreviewTitle).c_str(), WS_CHILD | WS_VISIBLE | WS_DISABLED,
                      0, 0, PreviewRect.Right, PreviewRect.Bottom, parent, nullptr, instance, nullptr);
  // No child window (the parent went in the meantime, for instance): nothing shown.
  if (!child) return 0;

  HDC dc = GetDC(child);
  auto surface = std::make_unique<TDCSurface>(dc);
  try {
    PreviewThread = StartEngineSaverThread(
        surface.get(), PreviewRect, TSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
        &PreciseClock());
  } catch (const std::exception& error) {
    // The data file cannot be read: the error's message, then exit code 1.
    ShowErrorBox(nullptr, error.what());
    ExitProcess(1);
  }

  RunPreviewLoop();

  PreviewThread->Terminate();
  // The surface and its DC go only when the thread has finished with them.
  if (!PreviewThread->WaitFor(kStoppedThreadWaitMs)) PreviewThread->ReleaseSurface();
  PreviewThread.reset();
  surface.reset();
  if (IsWindow(child)) {
    ReleaseDC(child, dc);
    DestroyWindow(child);
  }
  return 0;
}

}  // namespace sv
