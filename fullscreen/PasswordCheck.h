// The password check's reading of the desktop setting and its library path.
#pragma once

#include <string>

#include "fullscreen/FullScreenHost.h"

namespace sv {

inline constexpr const char* kDesktopKey = "Control Panel\\desktop";
inline constexpr const char* kUsePasswordValue = "ScreenSaveUsePassword";
inline constexpr const char* kPasswordLibrary = "PASSWORD.CPL";
inline constexpr const char* kVerifyExport = "VerifyScreenSavePwd";

// True when the setting asks for a password. An integer counts as on when it
// is not 0. A string counts as the integer it holds (Windows NT stores "0" or
// "1" as REG_SZ): blanks around it, an optional sign, decimal digits within
// 32 bits. A missing key or value, any other string and any other type count
// as no password protection.
bool PasswordProtectionOn(const TDesktopPasswordSetting& setting);

// The system directory with a backslash appended when it has none, then
// "PASSWORD.CPL"; the bare name when the directory is empty.
std::string PasswordLibraryPath(const std::string& systemDirectory);

}  // namespace sv
