#include <sys/stat.h>
#include <unistd.h>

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
  return mkdir(path.c_str(), 0755) == 0 || DirectoryExists(path);
}

void RemoveEmptyDirectory(const std::string& path) {
  rmdir(path.c_str());
}

}  // namespace sv
