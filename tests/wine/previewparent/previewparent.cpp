// previewparent: stands in for the display-properties dialog's preview box in
// the Wine tests. One command per run; results as key=value lines.
//
//   run W H ACTION TIMEOUT_MS PROGRAM [ARGS...]
//       shows a white W x H popup window at (20, 30), starts PROGRAM with ARGS
//       ("{parent}" replaced by the window's handle), waits for its child window
//       of class "ScreenSaverPreview", prints it (rectangle in the parent's client
//       area, styles, its class's style and extra bytes, title), then does ACTION
//       and waits for the program to end:
//         close-child       posts WM_CLOSE to the child window
//         destroy-parent    destroys the parent window (and with it the child)
//         hold:MS           keeps everything up for MS milliseconds, then close-child
//         none              only waits (for a program that ends by itself)
//         exit-parent       the parent window belongs to a second process ("host"),
//                           which then ends with ExitProcess, destroying no window
//       prints exit=CODE ms=MILLISECONDS from the action to the end and
//       action_ms=MILLISECONDS that the action itself took, or
//       exit=timeout after TIMEOUT_MS (the program is then terminated).
//   host W H                             the second process of exit-parent: shows the
//                                        parent window, ends when the window gets WM_APP
//   box CAPTION TIMEOUT_MS               waits for a top-level window with that caption,
//                                        prints the texts of its child windows, then
//                                        presses its OK button; prints dismissed=1
// The parent's thread pumps its messages all the time: the child's creation and
// destruction send messages to it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  char out[1024] = "";
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return out;
}

long long HandleValue(HWND window) {
  return static_cast<long long>(reinterpret_cast<INT_PTR>(window));
}

double NowMs() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Pumps the thread's messages for up to ms milliseconds, or until `process` ends.
bool PumpUntil(HANDLE process, double ms) {
  double end = NowMs() + ms;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    double left = end - NowMs();
    if (left <= 0) return false;
    DWORD handles = process ? 1 : 0;
    DWORD r = MsgWaitForMultipleObjects(handles, &process, FALSE, static_cast<DWORD>(left) + 1, QS_ALLINPUT);
    if (process && r == WAIT_OBJECT_0) return true;
  }
}

constexpr wchar_t kParentClass[] = L"SvPreviewParent";
constexpr wchar_t kHostTitle[] = L"Preview parent host";

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The host's end: the process goes, its windows are left for the system to take.
  if (message == WM_APP) ExitProcess(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND ShowParent(int width, int height, const wchar_t* title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ParentProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kParentClass;
  RegisterClassW(&wc);
  return CreateWindowExW(0, kParentClass, title, WS_POPUP | WS_VISIBLE, 20, 30, width, height, nullptr,
                         nullptr, wc.hInstance, nullptr);
}

int Host(wchar_t** argv) {
  ShowParent(_wtoi(argv[2]), _wtoi(argv[3]), kHostTitle);
  // Bounded: a host that is never told to end goes after two minutes.
  PumpUntil(nullptr, 120000);
  return 0;
}

// Starts `host W H` and returns its window, or nullptr after timeoutMs.
HWND StartHost(int width, int height, double timeoutMs, PROCESS_INFORMATION& host) {
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine =
      L"\"" + std::wstring(self) + L"\" host " + std::to_wstring(width) + L" " + std::to_wstring(height);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &host))
    return nullptr;
  double end = NowMs() + timeoutMs;
  HWND window = nullptr;
  while (!(window = FindWindowW(kParentClass, kHostTitle)) && NowMs() < end) Sleep(20);
  return window;
}

int Run(int argc, wchar_t** argv) {
  if (argc < 7) return 2;
  int width = _wtoi(argv[2]);
  int height = _wtoi(argv[3]);
  std::wstring action = argv[4];
  double timeout = _wtof(argv[5]);

  PROCESS_INFORMATION host{};
  HWND parent = action == L"exit-parent" ? StartHost(width, height, timeout, host)
                                         : ShowParent(width, height, L"Preview parent");
  std::printf("parent=%lld\n", HandleValue(parent));
  if (!parent) {
    std::printf("error=no parent window\n");
    return 3;
  }

  std::wstring commandLine = L"\"" + std::wstring(argv[6]) + L"\"";
  for (int i = 7; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"{parent}") arg = std::to_wstring(HandleValue(parent));
    commandLine += L" " + arg;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(argv[6], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("error=CreateProcess %lu\n", GetLastError());
    return 3;
  }
  double started = NowMs();
  bool ended = false;
  HWND child = nullptr;
  if (action != L"none") {
    // The child is found while CreateWindowEx still runs; WS_VISIBLE comes at its end.
    while (!(child && IsWindowVisible(child)) && !ended && NowMs() - started < timeout) {
      ended = PumpUntil(pi.hProcess, 10);
      child = FindWindowExW(parent, nullptr, L"ScreenSaverPreview", nullptr);
    }
    if (child) {
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
      wchar_t title[256] = L"";
      GetWindowTextW(child, title, 256);
      std::printf(
          "child=%lld left=%ld top=%ld right=%ld bottom=%ld style=0x%08lx exstyle=0x%08lx classstyle=0x%08lx "
          "classextra=%lu windowextra=%lu caption=%s\n",
          HandleValue(child), r.left, r.top, r.right, r.bottom,
          static_cast<unsigned long>(GetWindowLongW(child, GWL_STYLE)),
          static_cast<unsigned long>(GetWindowLongW(child, GWL_EXSTYLE)),
          static_cast<unsigned long>(GetClassLongW(child, GCL_STYLE)),
          static_cast<unsigned long>(GetClassLongW(child, GCL_CBCLSEXTRA)),
          static_cast<unsigned long>(GetClassLongW(child, GCL_CBWNDEXTRA)), Utf8(title).c_str());
    } else {
      std::printf("child=0\n");
    }
    std::fflush(stdout);
  }
  if (child && !ended) {
    if (action.rfind(L"hold:", 0) == 0) {
      ended = PumpUntil(pi.hProcess, _wtof(action.c_str() + 5));
      action = L"close-child";
    }
  }
  double acted = NowMs();
  if (child && !ended) {
    if (action == L"close-child") PostMessageW(child, WM_CLOSE, 0, 0);
    if (action == L"destroy-parent") DestroyWindow(parent);
    if (action == L"exit-parent") {
      PostMessageW(parent, WM_APP, 0, 0);
      WaitForSingleObject(host.hProcess, 10000);
    }
  }
  // How long the action itself blocked this program (Wine's DestroyWindow of a
  // mapped top-level window may wait for a window manager).
  double actionMs = NowMs() - acted;
  if (!ended) ended = PumpUntil(pi.hProcess, timeout - (acted - started));
  if (!ended) {
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 5000);
    std::printf("exit=timeout\n");
  } else {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("exit=%lu ms=%.1f action_ms=%.1f\n", code, NowMs() - (action == L"none" ? started : acted),
                actionMs);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (host.hProcess) {
    if (WaitForSingleObject(host.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(host.hProcess, 99);
    CloseHandle(host.hThread);
    CloseHandle(host.hProcess);
  } else if (IsWindow(parent)) {
    DestroyWindow(parent);
  }
  return 0;
}

BOOL CALLBACK PrintChildText(HWND window, LPARAM) {
  wchar_t text[1024] = L"";
  GetWindowTextW(window, text, 1024);
  if (text[0]) std::printf("text=%s\n", Utf8(text).c_str());
  return TRUE;
}

int Box(wchar_t** argv) {
  double end = NowMs() + _wtof(argv[3]);
  HWND box = nullptr;
  while (!(box = FindWindowW(nullptr, argv[2])) && NowMs() < end) Sleep(20);
  if (!box) {
    std::printf("box=0\n");
    return 1;
  }
  std::printf("box=%lld\n", HandleValue(box));
  EnumChildWindows(box, PrintChildText, 0);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  std::printf("dismissed=1\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring command = argc > 1 ? argv[1] : L"";
  int result = 2;
  if (command == L"run") {
    result = Run(argc, argv);
  } else if (command == L"host" && argc == 4) {
    result = Host(argv);
  } else if (command == L"box" && argc == 4) {
    result = Box(argv);
  } else {
    std::printf(
        "usage: previewparent desktop | run W H ACTION TIMEOUT_MS PROGRAM [ARGS...] | host W H | box CAPTION "
        "MS\n");
  }
  std::fflush(stdout);
  return result;
}
