// The password check's reading of the desktop setting and its library path.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sv {

// A registry value as stored, before the password check interprets it.
struct TRegistryValue {
  enum TKind { rkMissing, rkInteger, rkString, rkOther };
  TKind Kind = rkMissing;
  std::int64_t Integer = 0;  // rkInteger: REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_QWORD, short REG_BINARY
  std::string Text;          // rkString: REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ, up to its first NUL
};

// The "Control Panel\desktop" key of the current user as the password check reads it.
struct TDesktopPasswordSetting {
  bool KeyOpened = false;  // false: the key does not exist or cannot be opened
  TRegistryValue ScreenSaveUsePassword;
};

inline constexpr const char* kDesktopKey = "Control Panel\\desktop";
inline constexpr const char* kUsePasswordValue = "ScreenSaveUsePassword";
inline constexpr const char* kPasswordLibrary = "PASSWORD.CPL";
inline constexpr const char* kVerifyExport = "VerifyScreenSavePwd";

// The registry's value types, as the registry reports them.
enum TRegistryType : std::uint32_t {
  rtNone = 0,
  rtSz = 1,
  rtExpandSz = 2,
  rtBinary = 3,
  rtDword = 4,
  rtDwordBigEndian = 5,
  rtLink = 6,
  rtMultiSz = 7,
  rtQword = 11,
};

// A stored value as the password check reads it. Integers: REG_DWORD (4
// bytes, little-endian), REG_DWORD_BIG_ENDIAN (4 bytes), REG_QWORD (8 bytes)
// and REG_BINARY of 1 to 8 bytes, little-endian. Strings (UTF-16 as stored,
// up to the first NUL): REG_SZ, REG_EXPAND_SZ and the first string of a
// REG_MULTI_SZ; characters outside ASCII come out as '?', which no integer
// holds. Anything else, also an integer type with too few bytes, is rkOther.
TRegistryValue DecodeRegistryValue(std::uint32_t type, std::span<const std::uint8_t> bytes);

// True when the setting asks for a password. An integer counts as on when it
// is not 0. A string counts as the integer it holds (Windows NT stores "0" or
// "1" as REG_SZ): blanks around it, an optional sign, decimal digits within
// 32 bits. A missing key or value counts as no password protection. A value
// that exists but holds no integer (any other string, any other type) counts
// as protection on: a setting that cannot be read must not let anyone past
// the password.
bool PasswordProtectionOn(const TDesktopPasswordSetting& setting);

// The system directory with a backslash appended when it has none, then
// "PASSWORD.CPL"; the bare name when the directory is empty.
std::string PasswordLibraryPath(const std::string& systemDirectory);

}  // namespace sv
