// filelock: holds a file open with no sharing, so that every other open of it
// fails with a sharing violation while the Wine tests look at a program.
//
//   filelock PATH READY RELEASE MAX_MS
//       opens PATH for reading with share mode 0, then creates the file READY
//       (holding "locked=1", or "error=CODE" when the open failed, and then
//       ends); keeps PATH open until the file RELEASE exists or MAX_MS
//       milliseconds have passed, closes it and prints released=1.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void WriteReady(const wchar_t* path, const std::string& text) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::printf("usage: filelock PATH READY RELEASE MAX_MS\n");
    return 2;
  }
  HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    WriteReady(argv[2], "error=" + std::to_string(GetLastError()) + "\n");
    return 1;
  }
  WriteReady(argv[2], "locked=1\n");
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(_wtoi64(argv[4]));
  while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES && GetTickCount64() < end) Sleep(20);
  CloseHandle(held);
  std::printf("released=1\n");
  return 0;
}
