/*
 * Decodes a raw registry value into a kind plus a number or text, then decides from it whether
 * password protection is on. Data that is present but cannot be understood counts as on; a key
 * that did not open or a missing value counts as off. The library path is built separately from
 * these steps.
 */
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
  // Blank text or a lone sign has no digits, so it is not a number.
  if (text.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // The stored value is a 32-bit integer; anything wider is not one.
    if (magnitude > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  }
  // The loop admits magnitudes up to 4294967295, so the signed range is checked here:
  // "-2147483648" passes, "2147483648" does not.
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return value;
}

std::uint64_t LittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t v = 0;
  // The first byte is the lowest: 00 01 gives 256. Callers pass at most 8 bytes, which keeps the
  // shift below 64.
  for (std::size_t i = 0; i < bytes.size(); ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
  return v;
}

// The UTF-16 string at the start of `bytes`, up to its NUL or the last whole
// character.
std::string FirstString(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned c = bytes[i] | unsigned{bytes[i + 1]} << 8;
    if (c == 0) break;
    // A '?' makes ParseStoredInteger fail, so text with non-ASCII characters before its NUL counts
    // as on.
    text += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return text;
}

}  // namespace

TRegistryValue DecodeRegistryValue(std::uint32_t type, std::span<const std::uint8_t> bytes) {
  TRegistryValue value;
  // Stays rkOther for an unlisted type or data of unsuitable length.
  value.Kind = TRegistryValue::rkOther;
  auto integer = [&](std::int64_t v) {
    value.Kind = TRegistryValue::rkInteger;
    value.Integer = v;
  };
  switch (type) {
    case rtDword:
      // Sign-extended through 32 bits, so FF FF FF FF becomes -1; bytes past the fourth are
      // ignored.
      if (bytes.size() >= 4) integer(static_cast<std::int32_t>(LittleEndian(bytes.first(4))));
      break;
    case rtDwordBigEndian:
      if (bytes.size() >= 4)
        integer(static_cast<std::int32_t>(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                          std::uint32_t{bytes[2]} << 8 | bytes[3]));
      break;
    case rtQword:
      if (bytes.size() >= 8) integer(static_cast<std::int64_t>(LittleEndian(bytes.first(8))));
      break;
    case rtBinary:
      // Shorter data is zero-extended: a single FF gives 255, not -1.
      if (!bytes.empty() && bytes.size() <= 8) integer(static_cast<std::int64_t>(LittleEndian(bytes)));
      break;
    case rtSz:
    case rtExpandSz:
    case rtMultiSz:
      value.Kind = TRegistryValue::rkString;
      value.Text = FirstString(bytes);
      break;
    default:
      break;
  }
  return value;
}

bool PasswordProtectionOn(const TDesktopPasswordSetting& setting) {
  if (!setting.KeyOpened) return false;
  const TRegistryValue& value = setting.ScreenSaveUsePassword;
  switch (value.Kind) {
    case TRegistryValue::rkInteger:
      return value.Integer != 0;
    case TRegistryValue::rkString: {
      std::optional<std::int64_t> number = ParseStoredInteger(value.Text);
      // "0" and " -0 " mean off; "1" and "yes" mean on.
      return !number || *number != 0;
    }
    case TRegistryValue::rkMissing:
      return false;
    case TRegistryValue::rkOther:
      return true;
  }
  return true;
}

std::string PasswordLibraryPath(const std::string& systemDirectory) {
  std::string path = systemDirectory;
  // An empty directory gets no backslash, which leaves the bare library name.
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + kPasswordLibrary;
}

}  // namespace sv
