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

}  // namespace sv
