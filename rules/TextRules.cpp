/*
 * Parses integers and compares file extensions character by character, treating letters as ASCII
 * only. A number is built up in a local and stored in value just before success is returned, so a
 * failure halfway leaves the caller's variable alone. The extension test works on an upper-cased
 * copy of what ExtensionOf cuts off.
 */
#include "rules/TextRules.h"

#include <limits>

namespace sv {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool TryParseInteger(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;

  if (text[i] == '$') {
    ++i;
    std::size_t digits = text.size() - i;
    // Leading zeros count too, so "$000000001" fails; eight digits fill the 32 bits and the shift
    // below loses none.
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
    // Checked after each digit, so the next multiplication starts from at most 2147483648 and
    // cannot overflow 64 bits.
    if (magnitude > limit) return false;
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

std::string ExtensionOf(std::string_view fileName) {
  std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view tail = fileName.substr(dot);
  // In "dir.d\name" the last dot belongs to the folder.
  if (tail.find_first_of("\\:") != std::string_view::npos) return {};
  return std::string(tail);
}

bool HasExtension(std::string_view fileName, std::string_view upperExtension) {
  std::string ext = ExtensionOf(fileName);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext == upperExtension;
}

}  // namespace sv
