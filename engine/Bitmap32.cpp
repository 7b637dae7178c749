#include "engine/Bitmap32.h"

#include <algorithm>
#include <string>

#include "engine/Surface.h"

namespace sv {

bool TBitmap32::SizeAllowed(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0) return false;
  if (width > kMaxPixels || height > kMaxPixels) return false;
  return width * height <= kMaxPixels;
}

void TBitmap32::SetSize(std::int32_t width, std::int32_t height) {
  if (!SizeAllowed(width, height))
    throw EPictureRejected("A bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels is larger than the engine allows.");
  FOwner.reset();
  FNativeHandle = nullptr;
  FOwnMemory.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  FOwnMemory.shrink_to_fit();
  FWidth = width;
  FHeight = height;
  FStride = width;
  FPixels = FOwnMemory.data();
}

void TBitmap32::Adopt(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t stride,
                      std::shared_ptr<void> owner, void* nativeHandle) {
  FOwnMemory.clear();
  FOwnMemory.shrink_to_fit();
  FPixels = pixels;
  FWidth = width;
  FHeight = height;
  FStride = stride;
  FOwner = std::move(owner);
  FNativeHandle = nativeHandle;
}

void TBitmap32::FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                         std::uint32_t pixel) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, FWidth);
  bottom = std::min(bottom, FHeight);
  if (right <= left || bottom <= top) return;
  for (std::int32_t y = top; y < bottom; ++y) std::fill(Row(y) + left, Row(y) + right, pixel);
}

void ISurface::CreateFrameBitmap(TBitmap32& frame, std::int32_t w, std::int32_t h) {
  frame.SetSize(w, h);
}

}  // namespace sv
