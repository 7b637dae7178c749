// The orientation a camera records in a JPEG's Exif block, and what it means
// for the picture's pixels.
#pragma once

#include <cstdint>
#include <span>

#include "engine/Bitmap32.h"
#include "engine/Surface.h"

namespace sv {

// Exif orientation values: how the stored pixels must be turned to be upright.
enum TOrientation : std::int32_t {
  orNormal = 1,
  orMirrorHorizontal = 2,
  orRotate180 = 3,
  orMirrorVertical = 4,
  orTranspose = 5,  // mirrored across the top-left to bottom-right diagonal
  orRotate90 = 6,   // turn 90 degrees clockwise to show
  orTransverse = 7,
  orRotate270 = 8,  // turn 90 degrees anticlockwise to show
};

// The orientation tag (0x0112) of the first APP1 "Exif" segment before the
// first scan of `jpeg`. Every bound is checked: a missing segment or tag, a
// damaged segment, a tag of the wrong type or a value outside 1 to 8 gives
// orNormal.
TOrientation JpegOrientation(std::span<const std::uint8_t> jpeg);

// True for the orientations that swap width and height.
constexpr bool SwapsAxes(TOrientation o) {
  return o >= orTranspose && o <= orRotate270;
}

// The upright size of a picture stored as `stored`.
constexpr TSize UprightSize(TSize stored, TOrientation o) {
  return SwapsAxes(o) ? TSize{stored.Height, stored.Width} : stored;
}

// The stored pixel that shows at (x, y) of the upright picture; `stored` is the
// stored picture's size.
constexpr void StoredPoint(TOrientation o, TSize stored, std::int32_t x, std::int32_t y, std::int32_t& sx,
                           std::int32_t& sy) {
  const std::int32_t w = stored.Width, h = stored.Height;
  switch (o) {
    case orMirrorHorizontal:
      sx = w - 1 - x, sy = y;
      break;
    case orRotate180:
      sx = w - 1 - x, sy = h - 1 - y;
      break;
    case orMirrorVertical:
      sx = x, sy = h - 1 - y;
      break;
    case orTranspose:
      sx = y, sy = x;
      break;
    case orRotate90:
      sx = y, sy = h - 1 - x;
      break;
    case orTransverse:
      sx = w - 1 - y, sy = h - 1 - x;
      break;
    case orRotate270:
      sx = w - 1 - y, sy = x;
      break;
    default:
      sx = x, sy = y;
      break;
  }
}

// `upright` becomes `stored` turned upright (for tools that need the whole
// picture; the saver turns pictures while it stretches them).
void OrientPicture(const TBitmap32& stored, TOrientation o, TBitmap32& upright);

}  // namespace sv
