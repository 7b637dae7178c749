/*
 * Locates makensis, runs it in a chosen folder with its output in a log, and creates, fills in and
 * clears up the paths around such a run through POSIX and Linux calls. Environment lookups go
 * through EnvironmentValue, so an empty variable takes the same fallback as an unset one. The
 * folder made by MakeScratchDirectory is the kind RemoveTree expects: flat, with no subfolders.
 * Failures come back in different ways: a throw where there is a message to show, otherwise an
 * empty or false result, and silence from RemoveTree.
 */
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "tools/slidepack/Installer.h"

extern char** environ;

namespace sv {

std::string ToolDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<std::size_t>(n));
  std::size_t cut = exe.rfind('/');
  // "/usr/bin/slidepack" gives "/usr/bin"; a program in the root folder gives "/" and not an empty
  // text.
  return cut == 0 ? "/" : exe.substr(0, cut);
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string MakeScratchDirectory() {
  std::string base = EnvironmentValue("TMPDIR").value_or("/tmp") + "/slidepack-installer-XXXXXX";
  // mkdtemp overwrites the six X's in place, so afterwards `base` is the real path, open to this
  // user only.
  if (!mkdtemp(base.data())) throw std::runtime_error("cannot create a temporary folder in " + base);
  return base;
}

void RemoveTree(const std::string& path) noexcept {
  // The scratch folder holds plain files only.
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((path + "/" + name).c_str());
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

bool MoveFileOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

std::string FindMakensis() {
  if (auto chosen = EnvironmentValue("SLIDEPACK_MAKENSIS")) return *chosen;
  std::string path = EnvironmentValue("PATH").value_or("/usr/bin:/bin");
  // The <= lets an empty last entry count as the current folder: "/usr/bin:" has size 9, and the
  // pass at 9 tries "./makensis".
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    std::string candidate = (end > at ? path.substr(at, end - at) : ".") + "/makensis";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  throw std::runtime_error(
      "makensis was not found on the PATH: install NSIS 3 (Debian package nsis) or set SLIDEPACK_MAKENSIS");
}

std::optional<int> RunProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& folder, const std::string& log) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // The pointers refer into `argv`, which must not grow from here on.
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Comes after the log is opened as 1, so both streams share one file position and don't
  // overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // makensis finds the script's files relative to its working folder.
  std::string program_path = program;
  // The child changes folder before it executes, so "tools/makensis" called from /work must become
  // "/work/tools/makensis".
  if (program_path.find('/') != std::string::npos && program_path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) program_path = std::string(cwd) + "/" + program_path;
    pointers[0] = program_path.data();
  }
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int error = posix_spawn(&pid, program_path.c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return std::nullopt;
  // A program that could not be executed after the fork exits with 127.
  if (WIFEXITED(status))
    return WEXITSTATUS(status) == 127 ? std::nullopt : std::optional<int>(WEXITSTATUS(status));
  // Death by a signal is told as shells do: signal 9 gives 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace sv
