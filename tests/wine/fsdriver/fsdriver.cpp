// fsdriver: posts what the full-screen Wine tests cannot send through the X
// server one event at a time. One command per run, one result line.
//
//   burst HWND MSG WPARAM LPARAM COUNT [MSG WPARAM LPARAM COUNT]...
//       posts COUNT copies of each message, group after group, back to back;
//       prints posted=N. The window's thread handles them all before its next
//       WM_TIMER, which comes only when no posted message waits.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc >= 7 && (argc - 3) % 4 == 0 && std::wstring(argv[1]) == L"burst") {
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(wcstoll(argv[2], nullptr, 0)));
    long wanted = 0;
    long posted = 0;
    for (int group = 3; group + 3 < argc; group += 4) {
      UINT message = static_cast<UINT>(wcstoul(argv[group], nullptr, 0));
      WPARAM wParam = static_cast<WPARAM>(wcstoull(argv[group + 1], nullptr, 0));
      LPARAM lParam = static_cast<LPARAM>(wcstoll(argv[group + 2], nullptr, 0));
      long count = wcstol(argv[group + 3], nullptr, 0);
      wanted += count;
      for (long i = 0; i < count; ++i) posted += PostMessageW(window, message, wParam, lParam) ? 1 : 0;
    }
    std::printf("posted=%ld\n", posted);
    return posted == wanted ? 0 : 1;
  }
  std::printf("usage: fsdriver burst HWND MSG WPARAM LPARAM COUNT [MSG WPARAM LPARAM COUNT]...\n");
  return 2;
}
