// The moment a camera took a photo, from its JPEG's Exif block, for sorting.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sv {

// "YYYY:MM:DD HH:MM:SS" from the Exif tag DateTimeOriginal (0x9003), else
// from the picture's DateTime (0x0132); empty when the JPEG has neither or
// its Exif block is damaged. Every read is bounds-checked.
std::string JpegExifDate(std::span<const std::uint8_t> jpeg);

}  // namespace sv
