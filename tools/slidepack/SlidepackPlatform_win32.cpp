/*
 * Answers the same platform calls with the wide Windows API. Paths pass through Widen on the way
 * in and names through Narrow on the way out, so callers work with narrow strings alone.
 */
#include <windows.h>

#include <shellapi.h>

#include "platform/Text_win32.h"
#include "tools/slidepack/Slidepack.h"

namespace sv {

// The C runtime's argv is in the ANSI code page; the wide command line keeps
// every character of a file name.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Narrow(wide[i]));
  // The argument array is one block from the local heap, so a single LocalFree releases it, after
  // the strings have been copied.
  LocalFree(wide);
  return args;
}

bool DirectoryExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeDirectory(const std::string& path) {
  return CreateDirectoryW(Widen(path).c_str(), nullptr) || DirectoryExists(path);
}

void RemoveEmptyDirectory(const std::string& path) {
  RemoveDirectoryW(Widen(path).c_str());
}

bool ListDirectory(const std::string& path, std::vector<TDirectoryEntry>& entries) {
  WIN32_FIND_DATAW item;
  HANDLE find = FindFirstFileW(Widen(path + "\\*").c_str(), &item);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    std::string name = Narrow(item.cFileName);
    if (name == "." || name == "..") continue;
    // FILETIME counts 100 ns steps from 1601.
    const std::int64_t ticks = static_cast<std::int64_t>(item.ftLastWriteTime.dwHighDateTime) << 32 |
                               item.ftLastWriteTime.dwLowDateTime;
    // Ten million ticks make a second, and 11644473600 seconds lie between 1601 and 1970, so
    // 116444736000000000 ticks come out as 0.
    entries.push_back(
        {name, (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, ticks / 10000000 - 11644473600LL});
  } while (FindNextFileW(find, &item));
  FindClose(find);
  return true;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool ErrorOutputIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode fails on a file or a pipe, so redirected error output gives false.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace sv
