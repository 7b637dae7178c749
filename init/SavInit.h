// The run mode and window arguments, parsed once from the command line before
// any window of the program exists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

enum TRunMode : std::int32_t {
  rmNoArguments = 1,
  rmConfigure = 2,
  rmSaver = 3,
  rmPreview = 4,
  rmChangePassword = 5,
};

extern std::int32_t RunMode;
// The window named by the second argument in the preview and change-password
// modes; 0 when that argument is not a valid integer, and in the other modes.
extern std::int32_t ParentWindow;
// The window in front at start-up in the configure and saver modes, else 0.
extern std::uintptr_t PreviousForegroundWindow;

// Sets RunMode, ParentWindow and PreviousForegroundWindow from the command
// line's arguments (element 0: the program's name) and the window in front at
// start-up.
void ParseCommandLine(const std::vector<std::string>& arguments, std::uintptr_t foregroundWindow);

// Splits a raw command line at characters up to the blank; double quotes group
// blanks into one argument and are removed. Element 0 is the program's name.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace sv
