// Colour values of the settings record as the drawing needs them.
#pragma once

#include <cstdint>

namespace sv {

// A stored colour value as a plain 0x00BBGGRR colour. A value with the high
// byte 0x80 names a system colour by its index in the low byte (0x8000000F is
// the button face, 0x80000005 the window colour) and is resolved through
// SystemColor; any other value counts by its low three bytes.
std::uint32_t ResolveColor(std::uint32_t value);

// The system colour `index` (COLOR_* of the platform) as 0x00BBGGRR: the
// user's current colour on Windows, the classic default colour elsewhere;
// black for an index that names none.
std::uint32_t SystemColor(std::uint32_t index);

// The classic default colours of the system colours 0 to 30; black for any
// other index.
std::uint32_t ClassicSystemColor(std::uint32_t index);

}  // namespace sv
