// A part of a larger surface as a surface of its own: one monitor's share of a
// window that covers several.
#pragma once

#include <cstdint>

#include "engine/Surface.h"

namespace sv {

// Copies land `Left`, `Top` further on the target; a saver thread drawing on
// (0, 0, w, h) thereby draws on (Left, Top, Left + w, Top + h) of the target.
// The target must outlive this surface.
class TOffsetSurface : public ISurface {
 public:
  TOffsetSurface(ISurface& target, std::int32_t left, std::int32_t top)
      : FTarget(target), FLeft(left), FTop(top) {}

  void CopyRect(const TBitmap32& source, std::int32_t dstX, std::int32_t dstY, std::int32_t w, std::int32_t h,
                std::int32_t srcX, std::int32_t srcY) override {
    FTarget.CopyRect(source, dstX + FLeft, dstY + FTop, w, h, srcX, srcY);
  }
  void CreateFrameBitmap(TBitmap32& frame, std::int32_t w, std::int32_t h) override {
    FTarget.CreateFrameBitmap(frame, w, h);
  }

 private:
  ISurface& FTarget;
  std::int32_t FLeft;
  std::int32_t FTop;
};

}  // namespace sv
