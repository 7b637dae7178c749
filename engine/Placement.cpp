#include "engine/Placement.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace sv {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the placement margins need an 80-bit long double (x87 extended precision)");

namespace {

#if defined(__i386__) || defined(__x86_64__)
// The x87 control word's precision field can be 53 bits on threads that the
// platform starts (Windows' default for new threads), and long double
// arithmetic then rounds like double. Set it to 64 bits for the computation and
// put back what was there.
class TExtendedPrecision {
 public:
  TExtendedPrecision() {
    __asm__ __volatile__("fnstcw %0" : "=m"(FSaved) : : "memory");
    std::uint16_t extended = static_cast<std::uint16_t>(FSaved | 0x0300);  // PC = 11: 64-bit mantissa
    __asm__ __volatile__("fldcw %0" : : "m"(extended) : "memory");
  }
  ~TExtendedPrecision() { __asm__ __volatile__("fldcw %0" : : "m"(FSaved) : "memory"); }
  TExtendedPrecision(const TExtendedPrecision&) = delete;
  TExtendedPrecision& operator=(const TExtendedPrecision&) = delete;

 private:
  std::uint16_t FSaved = 0;
};
#endif

// Kept out of line, with its operands passed through memory, so that the
// compiler neither folds it nor moves it out of the precision guard.
__attribute__((noinline)) long double MarginValue(const volatile long double* picture,
                                                  const volatile long double* screen,
                                                  const volatile long double* area) {
  long double quotient = *picture / *screen;
  long double rest = 1.0L - quotient;
  long double scaled = rest * *area;
  return scaled * 0.5L;
}

}  // namespace

std::int32_t PlacementMargin(std::int32_t picture, std::int32_t screen, std::int32_t area) {
  if (screen == 0) return 0;
  volatile long double p = picture;
  volatile long double s = screen;
  volatile long double a = area;
  long double value;
  {
#if defined(__i386__) || defined(__x86_64__)
    TExtendedPrecision guard;
#endif
    value = MarginValue(&p, &s, &a);
  }
  // Margins lie between 0 and half the area for the pictures that reach here;
  // anything else is clamped instead of overflowing the conversion.
  if (!(value > -2147483648.0L)) return std::numeric_limits<std::int32_t>::min();
  if (!(value < 2147483647.0L)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

namespace {

// One axis of the placement: the picture's and the screen's extent along it,
// the area's origin and extent, and whether the area is a preview (where rule
// (a) never applies). Returns the axis's first and last-plus-one coordinate.
std::pair<std::int32_t, std::int32_t> PlaceAxis(std::int32_t pictureSize, std::int32_t screenSize,
                                                std::int32_t origin, std::int32_t areaSize, bool preview) {
  if (pictureSize >= screenSize && !preview) return {0, screenSize};
  // iw / SW > 1 in exact arithmetic, without a division: the screen sizes are positive.
  const bool larger = screenSize > 0 ? pictureSize > screenSize : pictureSize > 0;
  if (larger) return {origin, areaSize};
  const std::int32_t m = PlacementMargin(pictureSize, screenSize, areaSize);
  return {origin + m, origin + areaSize - m};
}

}  // namespace

TRect PlacePicture(TSize picture, TSize screen, std::int32_t x0, std::int32_t y0, std::int32_t areaWidth,
                   std::int32_t areaHeight) {
  // A preview box is narrower than 300 pixels, or, seen by a program that
  // works in physical pixels at a high scaling, wider but still smaller than
  // the screen in both axes: rule (a) would put a large picture at the
  // screen's size into it and show only its corner. One flag for both axes.
  const bool preview =
      areaWidth < kPreviewWidthLimit || (areaWidth < screen.Width && areaHeight < screen.Height);
  const auto [left, right] = PlaceAxis(picture.Width, screen.Width, x0, areaWidth, preview);
  const auto [top, bottom] = PlaceAxis(picture.Height, screen.Height, y0, areaHeight, preview);
  return {left, top, right, bottom};
}

bool ExtendedPrecisionAvailable() {
  // 1 + 2^-63 is representable only with a 64-bit mantissa.
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-63L;
  volatile long double sum;
  {
#if defined(__i386__) || defined(__x86_64__)
    TExtendedPrecision guard;
#endif
    sum = one + tiny;
  }
  return sum != 1.0L;
}

}  // namespace sv
