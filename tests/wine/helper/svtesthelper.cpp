// svtesthelper: what the Wine tests must do from inside Wine. Every command
// prints one result per line as key=value pairs and ends within its timeout.
//
//   run TIMEOUT_MS PROGRAM [ARGS...]   start PROGRAM, watch the top-level windows it
//                                      shows until it exits; prints the windows, then
//                                      exit=CODE (or exit=timeout, after killing it)
//   find-window CAPTION TIMEOUT_MS     wait for a top-level window with that caption
//   window-info HWND                   rectangle, styles, visibility, owner process
//   windows                            every visible top-level window
//   send HWND MSG WPARAM LPARAM        SendMessageTimeout; prints result=
//   post HWND MSG WPARAM LPARAM        PostMessage
//   foreground                         the foreground window
//   set-foreground HWND
//   hold-window CAPTION W H SECONDS    show a plain window in front, keep it up
//   hold-desktop SECONDS               print desktop=HWND (GetDesktopWindow), then stay
//                                      on the desktop, without a window, that long
//   screensaver-running                SPI_GETSCREENSAVERRUNNING
//   sysdir                             GetSystemDirectoryW
//   cursor-shown                       whether the cursor shows (CURSORINFO)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), s.data(), n, nullptr, nullptr);
  return s;
}

HWND ParseHwnd(const wchar_t* text) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(wcstoll(text, nullptr, 0)));
}
long long ParseNumber(const wchar_t* text) {
  return wcstoll(text, nullptr, 0);
}

void PrintWindow(HWND w) {
  wchar_t caption[512] = L"";
  wchar_t cls[256] = L"";
  GetWindowTextW(w, caption, 512);
  GetClassNameW(w, cls, 256);
  RECT r{};
  GetWindowRect(w, &r);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  std::printf(
      "hwnd=%lld left=%ld top=%ld right=%ld bottom=%ld style=0x%08lx exstyle=0x%08lx visible=%d pid=%lu "
      "class=%s caption=%s\n",
      static_cast<long long>(reinterpret_cast<intptr_t>(w)), r.left, r.top, r.right, r.bottom,
      static_cast<unsigned long>(GetWindowLongW(w, GWL_STYLE)),
      static_cast<unsigned long>(GetWindowLongW(w, GWL_EXSTYLE)), IsWindowVisible(w) ? 1 : 0, pid,
      Utf8(cls).c_str(), Utf8(caption).c_str());
  std::fflush(stdout);
}

struct TWatch {
  DWORD Pid;
  std::vector<HWND> Seen;
};

BOOL CALLBACK CollectVisible(HWND w, LPARAM data) {
  auto* watch = reinterpret_cast<TWatch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if ((watch->Pid == 0 || pid == watch->Pid) && IsWindowVisible(w)) {
    for (HWND s : watch->Seen)
      if (s == w) return TRUE;
    watch->Seen.push_back(w);
    PrintWindow(w);
  }
  return TRUE;
}

int Run(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  DWORD timeout = static_cast<DWORD>(ParseNumber(argv[2]));
  std::wstring commandLine = L"\"" + std::wstring(argv[3]) + L"\"";
  for (int i = 4; i < argc; ++i) commandLine += L" " + std::wstring(argv[i]);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(argv[3], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("error=CreateProcess %lu\n", GetLastError());
    return 3;
  }
  TWatch watch{pi.dwProcessId, {}};
  DWORD start = GetTickCount();
  DWORD code = STILL_ACTIVE;
  for (;;) {
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&watch));
    if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) break;
    if (GetTickCount() - start > timeout) {
      TerminateProcess(pi.hProcess, 99);
      WaitForSingleObject(pi.hProcess, 5000);
      std::printf("windows=%zu\nexit=timeout\n", watch.Seen.size());
      return 0;
    }
  }
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("windows=%zu\nexit=%lu\n", watch.Seen.size(), code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}

int FindWindowCommand(wchar_t** argv) {
  DWORD timeout = static_cast<DWORD>(ParseNumber(argv[3]));
  DWORD start = GetTickCount();
  for (;;) {
    HWND w = FindWindowW(nullptr, argv[2]);
    if (w) {
      PrintWindow(w);
      return 0;
    }
    if (GetTickCount() - start > timeout) {
      std::printf("hwnd=0\n");
      return 1;
    }
    Sleep(20);
  }
}

LRESULT CALLBACK HoldProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(w, msg, wp, lp);
}

int HoldWindow(wchar_t** argv) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HoldProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = L"SvTestHold";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                           static_cast<int>(ParseNumber(argv[3])), static_cast<int>(ParseNumber(argv[4])),
                           nullptr, nullptr, wc.hInstance, nullptr);
  SetForegroundWindow(w);
  PrintWindow(w);
  SetTimer(w, 1, static_cast<UINT>(ParseNumber(argv[5]) * 1000), nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER) break;
    DispatchMessageW(&m);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring cmd = argv[1];
  if (cmd == L"run") return Run(argc, argv);
  if (cmd == L"find-window" && argc >= 4) return FindWindowCommand(argv);
  if (cmd == L"window-info" && argc >= 3) {
    HWND w = ParseHwnd(argv[2]);
    if (!IsWindow(w)) {
      std::printf("hwnd=0\n");
      return 1;
    }
    PrintWindow(w);
    return 0;
  }
  if (cmd == L"windows") {
    TWatch all{0, {}};
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&all));
    return 0;
  }
  if ((cmd == L"send" || cmd == L"post") && argc >= 6) {
    HWND w = ParseHwnd(argv[2]);
    UINT msg = static_cast<UINT>(ParseNumber(argv[3]));
    WPARAM wp = static_cast<WPARAM>(ParseNumber(argv[4]));
    LPARAM lp = static_cast<LPARAM>(ParseNumber(argv[5]));
    if (cmd == L"post") {
      std::printf("result=%d\n", PostMessageW(w, msg, wp, lp) ? 1 : 0);
      return 0;
    }
    DWORD_PTR result = 0;
    LRESULT ok = SendMessageTimeoutW(w, msg, wp, lp, SMTO_ABORTIFHUNG, 5000, &result);
    std::printf("ok=%d result=%lld\n", ok ? 1 : 0, static_cast<long long>(result));
    return 0;
  }
  if (cmd == L"foreground") {
    HWND w = GetForegroundWindow();
    if (w)
      PrintWindow(w);
    else
      std::printf("hwnd=0\n");
    return 0;
  }
  if (cmd == L"set-foreground" && argc >= 3) {
    std::printf("result=%d\n", SetForegroundWindow(ParseHwnd(argv[2])) ? 1 : 0);
    return 0;
  }
  if (cmd == L"hold-window" && argc >= 6) return HoldWindow(argv);
  if (cmd == L"hold-desktop" && argc >= 3) {
    // Wine closes the desktop window a second after the last program on the
    // desktop has ended, and the next program gets a new one: a handle of it
    // names a window only while some program stays on the desktop.
    std::printf("desktop=%lld\n", static_cast<long long>(reinterpret_cast<intptr_t>(GetDesktopWindow())));
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(ParseNumber(argv[2]) * 1000));
    return 0;
  }
  if (cmd == L"screensaver-running") {
    BOOL running = FALSE;
    BOOL ok = SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
    std::printf("ok=%d running=%d\n", ok ? 1 : 0, running ? 1 : 0);
    return 0;
  }
  if (cmd == L"sysdir") {
    wchar_t dir[MAX_PATH * 4];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH * 4);
    std::printf("sysdir=%s\n", Utf8(std::wstring(dir, n)).c_str());
    return 0;
  }
  if (cmd == L"cursor-shown") {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    BOOL ok = GetCursorInfo(&info);
    std::printf("ok=%d shown=%d\n", ok ? 1 : 0, (info.flags & CURSOR_SHOWING) ? 1 : 0);
    return 0;
  }
  return 2;
}
