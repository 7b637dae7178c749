// The drawing surface a saver thread draws on, and the rectangle types it uses.
#pragma once

#include <cstdint>

namespace sv {

// Right and Bottom are exclusive.
struct TRect {
  std::int32_t Left, Top, Right, Bottom;
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TSize {
  std::int32_t Width, Height;
};

class TBitmap32;

// The drawing surface ("canvas") of a saver thread: a window's device context on
// Windows, a memory buffer in tests and in the authoring tool.
class ISurface {
 public:
  virtual ~ISurface() = default;
  // Copy the w x h block of `source` at (srcX, srcY) to (dstX, dstY) of the surface, pixel for pixel.
  // The caller has already clipped it to the drawing area and the bitmap.
  virtual void CopyRect(const TBitmap32& source, std::int32_t dstX, std::int32_t dstY, std::int32_t w,
                        std::int32_t h, std::int32_t srcX, std::int32_t srcY) = 0;
  // Makes `frame` a w x h bitmap that CopyRect can copy from quickly (a DIB section on Windows).
  // Called on the saver thread before anything is composed; must not touch the surface itself.
  // The default is plain memory.
  virtual void CreateFrameBitmap(TBitmap32& frame, std::int32_t w, std::int32_t h);
};

}  // namespace sv
