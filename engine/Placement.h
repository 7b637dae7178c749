// Where a picture goes on the frame.
#pragma once

#include <cstdint>

#include "engine/Surface.h"

namespace sv {

inline constexpr std::int32_t kPreviewWidthLimit = 300;

// The margin trunc((1 - picture / screen) x area x 0.5), each operation rounded
// to nearest with a 64-bit mantissa in the order written. 640 on 800 with an
// area of 800 gives 79, not 80.
std::int32_t PlacementMargin(std::int32_t picture, std::int32_t screen, std::int32_t area);

// The placement rectangle P of a picture of `picture` size on a screen of
// `screen` size, for the drawing area at (x0, y0) of areaWidth x areaHeight.
// An area narrower than kPreviewWidthLimit pixels, or smaller than the screen
// in both axes, is a preview.
TRect PlacePicture(TSize picture, TSize screen, std::int32_t x0, std::int32_t y0, std::int32_t areaWidth,
                   std::int32_t areaHeight);

// True when long double has a 64-bit mantissa on this build and the x87 unit
// rounds to it while PlacementMargin runs.
bool ExtendedPrecisionAvailable();

}  // namespace sv
