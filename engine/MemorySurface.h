// A surface in memory: the tests' and the authoring tool's stand-in for a window.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Bitmap32.h"
#include "engine/Effects.h"
#include "engine/Surface.h"

namespace sv {

class TMemorySurface : public ISurface {
 public:
  TMemorySurface(std::int32_t width, std::int32_t height, std::uint32_t fill = 0);

  void CopyRect(const TBitmap32& source, std::int32_t dstX, std::int32_t dstY, std::int32_t w, std::int32_t h,
                std::int32_t srcX, std::int32_t srcY) override;

  const TBitmap32& Pixels() const { return FPixels; }
  TBitmap32& Pixels() { return FPixels; }
  // Every copy so far, in order (kept only while recording is on).
  const std::vector<TCopy>& Copies() const { return FCopies; }
  void SetRecording(bool on) { FRecording = on; }
  std::int64_t CopyCount() const { return FCopyCount; }
  void ClearCopies() { FCopies.clear(); }

 private:
  TBitmap32 FPixels;
  std::vector<TCopy> FCopies;
  bool FRecording = true;
  std::int64_t FCopyCount = 0;
};

}  // namespace sv
