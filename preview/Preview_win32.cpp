#include "preview/Preview_win32.h"

#include <exception>

#include "platform/Form_win32.h"
#include "platform/Scoped_win32.h"
#include "platform/Text_win32.h"
#include "preview/Preview.h"

#include "engine/DCSurface_win32.h"
#include "engine/PreciseClock_win32.h"
#include "engine/SaverThread.h"

namespace sv {

namespace {

LRESULT CALLBACK PreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PreviewMessage(message) == paPostQuit) PostMessageW(window, WM_QUIT, 0, 0);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int RunPreview(HWND parent) {
  // A handle that names no window: nothing to draw into, nothing is shown.
  if (!IsWindow(parent)) return 0;

  const std::wstring className = Widen(kPreviewClassName);
  RegisterWindowClass(className, PreviewWndProc, CS_PARENTDC, nullptr, nullptr);

  RECT outer{};
  GetWindowRect(parent, &outer);
  PreviewRect = NormalisedPreviewRect(TRect{outer.left, outer.top, outer.right, outer.bottom});

  HWND child = CreateWindowExW(0, className.c_str(), Widen(kPreviewTitle).c_str(),
                               WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, PreviewRect.Right,
                               PreviewRect.Bottom, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  // No child window (the parent went in the meantime, for instance): nothing shown.
  if (!child) return 0;

  TScopedWindowDC dc(child);
  auto surface = std::make_unique<TDCSurface>(dc.Get());
  try {
    PreviewThread = TSaverThread::Start(surface.get(), PreviewRect,
                                        TSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                                        &PreciseClock());
  } catch (const std::exception& error) {
    // The data file cannot be read: the error's message, then exit code 1.
    ShowErrorBox(nullptr, error.what());
    ExitProcess(1);
  }

  // No form exists in this mode: the loop ends at the first WM_QUIT, or once
  // the child or its parent no longer exists. When the process that owns the
  // parent ends without destroying its windows, the system takes both windows
  // away and the child's procedure never sees a WM_CLOSE or WM_DESTROY; only
  // the handles tell.
  RunMessageLoop(kDrawingThreadWakeMs, [child, parent] { return IsWindow(child) && IsWindow(parent); });

  PreviewThread->Terminate();
  // The surface and its DC go only when the thread has finished with them.
  // One that has not finished by then is cut off from it instead.
  if (!PreviewThread->WaitFor(kPreviewThreadWaitMs)) PreviewThread->ReleaseSurface();
  PreviewThread.reset();
  surface.reset();
  if (IsWindow(child)) {
    dc.Reset();
    DestroyWindow(child);
  }
  return 0;
}

}  // namespace sv
