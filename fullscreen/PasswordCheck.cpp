#include "fullscreen/PasswordCheck.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace sv {

namespace {

std::optional<std::int64_t> ParseStoredInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // The stored value is a 32-bit integer; anything wider is not one.
    if (magnitude > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return value;
}

}  // namespace

bool PasswordProtectionOn(const TDesktopPasswordSetting& setting) {
  if (!setting.KeyOpened) return false;
  const TRegistryValue& value = setting.ScreenSaveUsePassword;
  switch (value.Kind) {
    case TRegistryValue::rkInteger:
      return value.Integer != 0;
    case TRegistryValue::rkString: {
      std::optional<std::int64_t> number = ParseStoredInteger(value.Text);
      return number && *number != 0;
    }
    case TRegistryValue::rkMissing:
    case TRegistryValue::rkOther:
      break;
  }
  return false;
}

std::string PasswordLibraryPath(const std::string& systemDirectory) {
  std::string path = systemDirectory;
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + kPasswordLibrary;
}

}  // namespace sv
