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

// What parsing needs from the process: its arguments and the foreground window.
class ICommandLine {
 public:
  virtual ~ICommandLine() = default;
  // Number of arguments after the program's own name.
  virtual int ParamCount() = 0;
  // Argument i (1 is the first after the program's name); empty when out of range.
  virtual std::string ParamStr(int index) = 0;
  virtual std::uintptr_t ForegroundWindow() = 0;
};

void ParseCommandLine(ICommandLine& commandLine);
void ParseWindowArgument(ICommandLine& commandLine);

// Splits a raw command line at characters up to the blank; double quotes group
// blanks into one argument and are removed. Element 0 is the program's name.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// ICommandLine over an already split command line (element 0: the program).
class TArgumentList : public ICommandLine {
 public:
  TArgumentList(std::vector<std::string> arguments, std::uintptr_t foreground)
      : FArguments(std::move(arguments)), FForeground(foreground) {}
  int ParamCount() override { return FArguments.empty() ? 0 : static_cast<int>(FArguments.size()) - 1; }
  std::string ParamStr(int index) override {
    return index >= 0 && index < static_cast<int>(FArguments.size()) ? FArguments[index] : std::string();
  }
  std::uintptr_t ForegroundWindow() override { return FForeground; }

 private:
  std::vector<std::string> FArguments;
  std::uintptr_t FForeground;
};

}  // namespace sv
