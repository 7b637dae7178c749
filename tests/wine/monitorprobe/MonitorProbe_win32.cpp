// Prints "monitor left=L top=T right=R bottom=B primary=0|1" for each monitor
// and "virtual left=L top=T width=W height=H" for the virtual screen, as the
// saver's own process would see them (per-monitor DPI aware, like the saver).
#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info))
    std::printf("monitor left=%ld top=%ld right=%ld bottom=%ld primary=%d\n", info.rcMonitor.left,
                info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom,
                (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0);
  return TRUE;
}

}  // namespace

int wmain() {
  using TSetContext = BOOL(WINAPI*)(HANDLE);
  if (HMODULE user = GetModuleHandleW(L"user32.dll"))
    if (auto set = reinterpret_cast<TSetContext>(
            reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext"))))
      set(reinterpret_cast<HANDLE>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0);
  std::printf("virtual left=%d top=%d width=%d height=%d\n", GetSystemMetrics(SM_XVIRTUALSCREEN),
              GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
              GetSystemMetrics(SM_CYVIRTUALSCREEN));
  std::fflush(stdout);
  return 0;
}
