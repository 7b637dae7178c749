#include "engine/Stretch.h"

#include <algorithm>
#include <vector>

namespace sv {

namespace {

// Source index of destination index d (0-based inside the destination) when
// `dst` pixels show `src` pixels, sampled at the destination pixel's centre.
inline std::int32_t SourceIndex(std::int64_t d, std::int64_t dst, std::int64_t src) {
  return static_cast<std::int32_t>(((2 * d + 1) * src) / (2 * dst));
}

}  // namespace

void StretchDraw(TBitmap32& canvas, const TRect& dest, const TBitmap32& picture) {
  const std::int64_t dw = static_cast<std::int64_t>(dest.Right) - dest.Left;
  const std::int64_t dh = static_cast<std::int64_t>(dest.Bottom) - dest.Top;
  if (dw <= 0 || dh <= 0 || picture.Empty() || canvas.Empty()) return;
  const std::int64_t x0 = std::max<std::int64_t>(dest.Left, 0);
  const std::int64_t x1 = std::min<std::int64_t>(dest.Right, canvas.Width());
  const std::int64_t y0 = std::max<std::int64_t>(dest.Top, 0);
  const std::int64_t y1 = std::min<std::int64_t>(dest.Bottom, canvas.Height());
  if (x1 <= x0 || y1 <= y0) return;

  if (dw == picture.Width() && dh == picture.Height()) {
    // Same size: a plain copy of the visible part.
    for (std::int64_t y = y0; y < y1; ++y) {
      const std::uint32_t* source = picture.Row(static_cast<std::int32_t>(y - dest.Top)) + (x0 - dest.Left);
      std::uint32_t* out = canvas.Row(static_cast<std::int32_t>(y)) + x0;
      for (std::int64_t i = 0; i < x1 - x0; ++i) out[i] = source[i] & 0x00FFFFFFu;
    }
    return;
  }
  std::vector<std::int32_t> columns(static_cast<std::size_t>(x1 - x0));
  for (std::int64_t x = x0; x < x1; ++x)
    columns[static_cast<std::size_t>(x - x0)] = SourceIndex(x - dest.Left, dw, picture.Width());

  const std::uint32_t* previousSource = nullptr;
  std::uint32_t* previousRow = nullptr;
  const std::size_t count = columns.size();
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int32_t sy = SourceIndex(y - dest.Top, dh, picture.Height());
    const std::uint32_t* source = picture.Row(sy);
    std::uint32_t* out = canvas.Row(static_cast<std::int32_t>(y)) + x0;
    if (source == previousSource) {
      // Enlarged pictures repeat rows: copy the row already scaled.
      std::copy(previousRow, previousRow + count, out);
    } else {
      for (std::size_t i = 0; i < count; ++i) out[i] = source[columns[i]] & 0x00FFFFFFu;
      previousSource = source;
    }
    previousRow = out;
  }
}

}  // namespace sv
