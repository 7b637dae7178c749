/*
 * Manages the storage behind a pixel buffer: either an array of its own or memory lent through
 * Adopt, with FPixels pointing at whichever is in use. SetSize and Adopt each let go of the other
 * kind, and Clear lets go of both, so a stale owner or handle never outlives a change. FillRect
 * needs only FPixels, the sizes and the stride, so it works alike on both.
 */
#include "engine/Bitmap32.h"

#include <algorithm>
#include <string>

#include "engine/Surface.h"

namespace sv {

bool TBitmap32::SizeAllowed(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0) return false;
  // Checking each side first keeps the product from overflowing: both factors are then at most
  // 2^26, so it cannot exceed 2^52.
  if (width > kMaxPixels || height > kMaxPixels) return false;
  return width * height <= kMaxPixels;
}

void TBitmap32::SetSize(std::int32_t width, std::int32_t height, bool zero) {
  if (!SizeAllowed(width, height))
    throw EPictureRejected("A bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels is larger than the engine allows.");
  const std::size_t needed = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  FOwner.reset();
  FNativeHandle = nullptr;
  // Capacity does not shrink here: going from 100 x 100 to 50 x 50 keeps the 10,000-pixel array,
  // and going back allocates nothing.
  if (needed > FOwnCapacity || !FOwnMemory) {
    FOwnMemory.reset();
    FOwnCapacity = 0;
    // A size of 0 still gets one element, so FPixels is not null after SetSize.
    FOwnMemory.reset(new std::uint32_t[needed > 0 ? needed : 1]);
    FOwnCapacity = needed;
  }
  FWidth = width;
  FHeight = height;
  FStride = width;
  FPixels = FOwnMemory.get();
  if (zero) std::fill(FPixels, FPixels + needed, 0u);
}

// The source ends up empty, with no pointer to memory it gave away. The move constructor also runs
// through here.
TBitmap32& TBitmap32::operator=(TBitmap32&& other) noexcept {
  if (this == &other) return *this;
  FWidth = std::exchange(other.FWidth, 0);
  FHeight = std::exchange(other.FHeight, 0);
  FStride = std::exchange(other.FStride, 0);
  FPixels = std::exchange(other.FPixels, nullptr);
  FOwnMemory = std::move(other.FOwnMemory);
  FOwnCapacity = std::exchange(other.FOwnCapacity, 0);
  FOwner = std::move(other.FOwner);
  FNativeHandle = std::exchange(other.FNativeHandle, nullptr);
  return *this;
}

void TBitmap32::Clear() {
  FOwnMemory.reset();
  FOwnCapacity = 0;
  FOwner.reset();
  FNativeHandle = nullptr;
  FPixels = nullptr;
  FWidth = FHeight = FStride = 0;
}

void TBitmap32::Adopt(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t stride,
                      std::shared_ptr<void> owner, void* nativeHandle) {
  FOwnMemory.reset();
  FOwnCapacity = 0;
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
  // A rectangle wholly outside ends up reversed after clamping, and std::fill must not get such a
  // range.
  if (right <= left || bottom <= top) return;
  for (std::int32_t y = top; y < bottom; ++y) std::fill(Row(y) + left, Row(y) + right, pixel);
}

void ISurface::CreateFrameBitmap(TBitmap32& frame, std::int32_t w, std::int32_t h) {
  frame.SetSize(w, h);
}

}  // namespace sv
