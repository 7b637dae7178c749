/*
 * Answers the platform calls with POSIX functions, handing paths and arguments through byte for
 * byte.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tools/slidepack/Slidepack.h"

namespace sv {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeDirectory(const std::string& path) {
  // mkdir also fails when something already has that name, so the second test turns an existing
  // folder into success and leaves a plain file there as a failure.
  return mkdir(path.c_str(), 0755) == 0 || DirectoryExists(path);
}

void RemoveEmptyDirectory(const std::string& path) {
  // rmdir refuses a folder that still holds entries, so files left in it survive the call.
  rmdir(path.c_str());
}

bool ListDirectory(const std::string& path, std::vector<TDirectoryEntry>& entries) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  while (dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (stat((path + "/" + name).c_str(), &info) != 0) continue;  // a dangling link
    entries.push_back({name, S_ISDIR(info.st_mode), static_cast<std::int64_t>(info.st_mtime)});
  }
  closedir(dir);
  return true;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool ErrorOutputIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

}  // namespace sv
