#include "init/SavInit.h"

#include <limits>

namespace sv {

std::int32_t RunMode = rmNoArguments;
std::int32_t ParentWindow = 0;
std::uintptr_t PreviousForegroundWindow = 0;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool TryParseWindowArgument(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;

  if (text[i] == '$') {
    ++i;
    std::size_t digits = text.size() - i;
    if (digits < 1 || digits > 8) return false;
    std::uint32_t pattern = 0;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return false;
      pattern = pattern << 4 | static_cast<std::uint32_t>(d);
    }
    value = static_cast<std::int32_t>(pattern);
    return true;
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // Accumulate the magnitude in 64 bits so that -2147483648 fits before the sign.
  std::int64_t magnitude = 0;
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

void ParseCommandLine(const std::vector<std::string>& arguments, std::uintptr_t foregroundWindow) {
  // Argument i, 1 the first after the program's name; empty when there is none.
  auto param = [&arguments](std::size_t i) { return i < arguments.size() ? arguments[i] : std::string(); };
  const std::size_t count = arguments.empty() ? 0 : arguments.size() - 1;
  auto parseWindowArgument = [&] {
    std::int32_t value = 0;
    ParentWindow = TryParseWindowArgument(param(2), value) ? value : 0;
  };

  PreviousForegroundWindow = 0;
  if (count == 0) {
    RunMode = rmNoArguments;
    return;
  }
  std::string first = param(1);
  for (char& c : first) c = UpperAscii(c);
  // The first character is the switch's prefix, whatever it is; only the
  // letter after it counts.
  char letter = first.size() >= 2 ? first[1] : '\0';

  if (letter == 'C') {
    RunMode = rmConfigure;
    PreviousForegroundWindow = foregroundWindow;
  } else if (letter == 'A' && count >= 2) {
    RunMode = rmChangePassword;
    parseWindowArgument();
  } else if (letter == 'P' && count >= 2) {
    RunMode = rmPreview;
    parseWindowArgument();
  } else {
    RunMode = rmSaver;
    PreviousForegroundWindow = foregroundWindow;
  }
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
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
