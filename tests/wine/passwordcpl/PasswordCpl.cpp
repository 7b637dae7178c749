// A stand-in for the system's screen-saver password library, for the Wine
// tests. VerifyScreenSavePwd answers from the environment instead of asking:
//   SV_TEST_PASSWORD      "accept" or "refuse" (anything else refuses)
//   SV_TEST_PASSWORD_LOG  a file to which each call appends one line:
//                         call=N hwnd=H count=<cursor display count> caption=<window text>
// A library built with SV_TEST_NO_EXPORT defined has no VerifyScreenSavePwd.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

LONG Calls = 0;

void Log(HWND owner) {
  wchar_t path[MAX_PATH] = L"";
  if (!GetEnvironmentVariableW(L"SV_TEST_PASSWORD_LOG", path, MAX_PATH)) return;
  FILE* file = _wfopen(path, L"a");
  if (!file) return;
  wchar_t caption[256] = L"";
  GetWindowTextW(owner, caption, 256);
  char narrow[512] = "";
  WideCharToMultiByte(CP_UTF8, 0, caption, -1, narrow, sizeof narrow, nullptr, nullptr);
  // The display count as the caller left it: raising and lowering it again
  // reports it without changing it.
  int count = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  std::fprintf(file, "call=%ld hwnd=%lld count=%d caption=%s\n", InterlockedIncrement(&Calls),
               static_cast<long long>(reinterpret_cast<INT_PTR>(owner)), count, narrow);
  std::fclose(file);
}

}  // namespace

#ifndef SV_TEST_NO_EXPORT
extern "C" __declspec(dllexport) BOOL WINAPI VerifyScreenSavePwd(HWND owner) {
  Log(owner);
  wchar_t answer[32] = L"";
  GetEnvironmentVariableW(L"SV_TEST_PASSWORD", answer, 32);
  return std::wcscmp(answer, L"accept") == 0;
}
#else
extern "C" __declspec(dllexport) BOOL WINAPI SomethingElse(HWND owner) {
  Log(owner);
  return TRUE;
}
#endif
