#include "engine/MemorySurface.h"

#include <algorithm>

namespace sv {

TMemorySurface::TMemorySurface(std::int32_t width, std::int32_t height, std::uint32_t fill)
    : FPixels(width, height) {
  FPixels.FillRect(0, 0, width, height, fill);
}

void TMemorySurface::CopyRect(const TBitmap32& source, std::int32_t dstX, std::int32_t dstY, std::int32_t w,
                              std::int32_t h, std::int32_t srcX, std::int32_t srcY) {
  ++FCopyCount;
  if (FRecording) FCopies.push_back({dstX, dstY, w, h, srcX, srcY});
  // The caller clips to the drawing area, which may be larger than this
  // surface's memory; clip to it again rather than trusting the caller.
  const TCopy clipped = ClipCopy({dstX, dstY, w, h, srcX, srcY}, {0, 0, FPixels.Width(), FPixels.Height()},
                                 {source.Width(), source.Height()});
  for (std::int32_t y = 0; y < clipped.Height; ++y) {
    const std::uint32_t* from = source.Row(clipped.SrcY + y) + clipped.SrcX;
    std::copy(from, from + clipped.Width, FPixels.Row(clipped.DstY + y) + clipped.DstX);
  }
}

}  // namespace sv
