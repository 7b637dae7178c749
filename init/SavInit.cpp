/*
 * Turns the raw command line into the globals that select the run mode and name its windows.
 * SplitCommandLine makes the list of arguments, and ParseCommandLine, reading such a list through
 * ICommandLine, decides by the second character of the first argument.
 */
#include "init/SavInit.h"

#include "rules/TextRules.h"

namespace sv {

std::int32_t RunMode = rmNoArguments;
std::int32_t ParentWindow = 0;
std::uintptr_t PreviousForegroundWindow = 0;

namespace {

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

void ParseWindowArgument(ICommandLine& commandLine) {
  std::int32_t value = 0;
  ParentWindow = TryParseInteger(commandLine.ParamStr(2), value) ? value : 0;
}

void ParseCommandLine(ICommandLine& commandLine) {
  PreviousForegroundWindow = 0;
  if (commandLine.ParamCount() == 0) {
    RunMode = rmNoArguments;
    return;
  }
  std::string first = commandLine.ParamStr(1);
  for (char& c : first) c = UpperAscii(c);
  // The first character is the switch's prefix, whatever it is; only the
  // letter after it counts.
  char letter = first.size() >= 2 ? first[1] : '\0';

  if (letter == 'C') {
    RunMode = rmConfigure;
    PreviousForegroundWindow = commandLine.ForegroundWindow();
  } else if (letter == 'A' && commandLine.ParamCount() >= 2) {
    RunMode = rmChangePassword;
    ParseWindowArgument(commandLine);
  } else if (letter == 'P' && commandLine.ParamCount() >= 2) {
    RunMode = rmPreview;
    ParseWindowArgument(commandLine);
  } else {
    // Also the result for A or P without a second argument, and for a lone character such as "s",
    // whose letter is NUL.
    RunMode = rmSaver;
    PreviousForegroundWindow = commandLine.ForegroundWindow();
  }
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and split an
  // argument inside a UTF-8 character.
  auto separator = [&](std::size_t at) { return static_cast<unsigned char>(line[at]) <= ' '; };
  while (true) {
    // Blanks and empty quote pairs between arguments are skipped.
    while (true) {
      while (i < line.size() && separator(i)) ++i;
      if (i + 1 < line.size() && line[i] == '"' && line[i + 1] == '"') {
        i += 2;
      } else {
        break;
      }
    }
    if (i >= line.size()) break;
    std::string argument;
    while (i < line.size() && !separator(i)) {
      if (line[i] == '"') {
        // Quotes group without ending the argument, so "b c"d becomes b cd. One that is never
        // closed runs to the end of the line.
        ++i;
        while (i < line.size() && line[i] != '"') argument += line[i++];
        if (i < line.size()) ++i;
      } else {
        argument += line[i++];
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace sv
