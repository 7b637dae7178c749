// The engine's 32-bit pixel buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sv {

// A picture or a payload that the engine refuses before allocating anything:
// too large, malformed, or of a kind it does not decode.
class EPictureRejected : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixels are 0x00RRGGBB words, in memory the bytes B, G, R, X, rows top-down.
// The X byte of a decoded picture is unspecified; whatever the engine composes
// into a frame has X = 0.
class TBitmap32 {
 public:
  // No bitmap is larger than this (8192 x 8192), so that a hostile header never
  // makes the engine allocate more than 256 MiB for one picture.
  static constexpr std::int64_t kMaxPixels = std::int64_t{64} * 1024 * 1024;

  TBitmap32() = default;
  TBitmap32(std::int32_t width, std::int32_t height) { SetSize(width, height); }
  TBitmap32(TBitmap32&& other) noexcept { *this = std::move(other); }
  TBitmap32& operator=(TBitmap32&& other) noexcept;
  TBitmap32(const TBitmap32&) = delete;
  TBitmap32& operator=(const TBitmap32&) = delete;

  // True when a width x height bitmap may be created: both positive (or one
  // of them 0) and no more than kMaxPixels in all.
  static bool SizeAllowed(std::int64_t width, std::int64_t height);

  // Own memory of that size, zero-filled unless `zero` is false (for callers
  // that write every pixel); throws EPictureRejected beyond kMaxPixels. Memory
  // the bitmap already owns is reused when it is large enough, so that a
  // bitmap kept from frame to frame costs no allocation (and no page faults).
  void SetSize(std::int32_t width, std::int32_t height, bool zero = true);
  // Gives the memory back.
  void Clear();
  // Memory that someone else owns (a DIB section): `owner` keeps it alive and is
  // released with the bitmap; `nativeHandle` lets the surface that made it copy
  // from it directly. `stride` is in pixels.
  void Adopt(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t stride,
             std::shared_ptr<void> owner, void* nativeHandle);

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  std::int32_t Stride() const { return FStride; }  // pixels from one row to the next
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  void* NativeHandle() const { return FNativeHandle; }

  std::uint32_t* Row(std::int32_t y) { return FPixels + static_cast<std::ptrdiff_t>(y) * FStride; }
  const std::uint32_t* Row(std::int32_t y) const {
    return FPixels + static_cast<std::ptrdiff_t>(y) * FStride;
  }
  std::uint32_t Pixel(std::int32_t x, std::int32_t y) const { return Row(y)[x]; }
  void SetPixel(std::int32_t x, std::int32_t y, std::uint32_t value) { Row(y)[x] = value; }

  // Fills the part of [left, right) x [top, bottom) that lies inside the bitmap.
  void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                std::uint32_t pixel);

 private:
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  std::int32_t FStride = 0;
  std::uint32_t* FPixels = nullptr;
  std::unique_ptr<std::uint32_t[]> FOwnMemory;
  std::size_t FOwnCapacity = 0;  // pixels
  std::shared_ptr<void> FOwner;
  void* FNativeHandle = nullptr;
};

// A platform colour value (0x00BBGGRR) as a pixel (0x00RRGGBB).
constexpr std::uint32_t PixelFromColor(std::uint32_t color) {
  return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

}  // namespace sv
