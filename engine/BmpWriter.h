// Frames written out as Windows bitmap files (the authoring tool's render, the Wine tests).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Bitmap32.h"

namespace sv {

// A 24-bit bottom-up BITMAPINFOHEADER file of `bitmap` (its X bytes dropped).
std::vector<std::uint8_t> EncodeBitmapFile(const TBitmap32& bitmap);

}  // namespace sv
