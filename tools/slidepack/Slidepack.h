// The authoring tool's commands, as a library so that tests run them in-process.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// Exit codes of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 2;

// Runs one command; args[0] is its name ("create", "info", "extract",
// "picture", "help"). Results go to `out`, messages to `err`. Nothing is left
// behind in the file system when the command fails.
int SlidepackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The overview of all commands, for "slidepack --help".
std::string SlidepackUsage();

// A stored name made into one file name that every platform can create:
// separators, control characters and the characters Windows forbids are left
// out, as are bytes that are not UTF-8; blanks at either end and trailing dots
// go; device names such as CON or LPT1 get a leading underscore. Empty when
// nothing usable is left.
std::string SafeStoredName(std::string_view stored);

// Platform parts (SlidepackPlatform_posix.cpp, SlidepackPlatform_win32.cpp).
// The process's arguments as UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// Creates a folder; true when it exists afterwards.
bool MakeDirectory(const std::string& path);
bool DirectoryExists(const std::string& path);
void RemoveEmptyDirectory(const std::string& path);
struct TDirectoryEntry {
  std::string Name;  // without the folder
  bool Directory = false;
  std::int64_t Modified = 0;  // seconds since 1970, UTC
};
// The entries of a folder but "." and "..", in the file system's order; false
// when the folder cannot be read.
bool ListDirectory(const std::string& path, std::vector<TDirectoryEntry>& entries);
// Renames `from` to `to`, replacing a file there; false on failure.
bool RenameOver(const std::string& from, const std::string& to);
// True when the standard error goes to a terminal (a console window).
bool ErrorOutputIsTerminal();

}  // namespace sv
