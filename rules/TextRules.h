// Small text rules that several subsystems follow: the platform's integer rule
// (the command line's window argument, the settings dialog's spin boxes) and
// the extension of a file name (the data file's pictures, the sound's player).
// They depend on nothing, so start-up and the data file can both use them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sv {

// The platform's integer rule: leading spaces, then an optional sign and
// decimal digits in the 32-bit range, or "$" and one to eight hex digits taken
// as a 32-bit pattern; nothing may follow. False leaves value untouched.
bool TryParseInteger(std::string_view text, std::int32_t& value);

// The extension of a file name: from its last dot to the end, the dot
// included, unless a backslash or colon follows that dot; otherwise empty.
std::string ExtensionOf(std::string_view fileName);
// True when ExtensionOf(fileName), ASCII letters upper-cased, is upperExtension
// (given with its dot, in upper case: ".JPG").
bool HasExtension(std::string_view fileName, std::string_view upperExtension);

}  // namespace sv
