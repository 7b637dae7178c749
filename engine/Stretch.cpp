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

namespace sv {

TStripStretch::TStripStretch(TBitmap32& canvas, const TRect& dest, TSize stored, TOrientation orientation)
    : FCanvas(canvas), FSwap(SwapsAxes(orientation)) {
  const std::int64_t dw = static_cast<std::int64_t>(dest.Right) - dest.Left;
  const std::int64_t dh = static_cast<std::int64_t>(dest.Bottom) - dest.Top;
  if (dw <= 0 || dh <= 0 || stored.Width <= 0 || stored.Height <= 0 || canvas.Empty()) return;
  const std::int64_t x0 = std::max<std::int64_t>(dest.Left, 0);
  const std::int64_t x1 = std::min<std::int64_t>(dest.Right, canvas.Width());
  const std::int64_t y0 = std::max<std::int64_t>(dest.Top, 0);
  const std::int64_t y1 = std::min<std::int64_t>(dest.Bottom, canvas.Height());
  if (x1 <= x0 || y1 <= y0) return;
  FX0 = static_cast<std::int32_t>(x0), FX1 = static_cast<std::int32_t>(x1);
  FY0 = static_cast<std::int32_t>(y0), FY1 = static_cast<std::int32_t>(y1);

  // The upright picture's column of a canvas column depends on it alone, and
  // so does the stored coordinate it turns into (the column, or with a swap
  // the row); rows alike.
  const TSize upright = UprightSize(stored, orientation);
  FColumnMap.resize(static_cast<std::size_t>(x1 - x0));
  for (std::int64_t x = x0; x < x1; ++x) {
    std::int32_t sx, sy;
    StoredPoint(orientation, stored, SourceIndex(x - dest.Left, dw, upright.Width), 0, sx, sy);
    FColumnMap[static_cast<std::size_t>(x - x0)] = FSwap ? sy : sx;
  }
  FRowMap.resize(static_cast<std::size_t>(y1 - y0));
  for (std::int64_t y = y0; y < y1; ++y) {
    std::int32_t sx, sy;
    StoredPoint(orientation, stored, 0, SourceIndex(y - dest.Top, dh, upright.Height), sx, sy);
    FRowMap[static_cast<std::size_t>(y - y0)] = FSwap ? sx : sy;
  }
  // What each stored row feeds: canvas rows, or with a swap canvas columns.
  const std::vector<std::int32_t>& byStoredRow = FSwap ? FColumnMap : FRowMap;
  FOrder.resize(byStoredRow.size());
  for (std::size_t i = 0; i < FOrder.size(); ++i) FOrder[i] = static_cast<std::int32_t>(i);
  std::stable_sort(FOrder.begin(), FOrder.end(), [&byStoredRow](std::int32_t a, std::int32_t b) {
    return byStoredRow[static_cast<std::size_t>(a)] < byStoredRow[static_cast<std::size_t>(b)];
  });
}

void TStripStretch::Rows(std::int32_t first, std::span<const std::uint32_t* const> rows) {
  if (FOrder.empty() || rows.empty()) return;
  const std::int64_t end = static_cast<std::int64_t>(first) + static_cast<std::int64_t>(rows.size());
  auto at = [](const std::vector<std::int32_t>& v, std::int32_t i) { return v[static_cast<std::size_t>(i)]; };
  if (!FSwap) {
    const std::size_t count = FColumnMap.size();
    while (FNext < FOrder.size() && at(FRowMap, FOrder[FNext]) < end) {
      const std::int32_t j = FOrder[FNext];
      const std::int32_t storedRow = at(FRowMap, j);
      std::uint32_t* out = FCanvas.Row(FY0 + j) + FX0;
      if (storedRow >= first) {
        const std::int32_t previous = FNext > 0 ? FOrder[FNext - 1] : -1;
        if (previous >= 0 && at(FRowMap, previous) == storedRow) {
          // Enlarged pictures repeat rows: copy the row already scaled.
          const std::uint32_t* done = FCanvas.Row(FY0 + previous) + FX0;
          std::copy(done, done + count, out);
        } else {
          const std::uint32_t* source = rows[static_cast<std::size_t>(storedRow - first)];
          for (std::size_t i = 0; i < count; ++i) out[i] = source[FColumnMap[i]] & 0x00FFFFFFu;
        }
      }
      ++FNext;
    }
    return;
  }
  // With a swap each stored row is a canvas column: the strip fills the band
  // of canvas columns that show its rows, one canvas row after another.
  const std::size_t start = FNext;
  while (FNext < FOrder.size() && at(FColumnMap, FOrder[FNext]) < end) ++FNext;
  if (FNext == start) return;
  // The columns of a band are next to each other, in whatever order they came.
  const auto [lo, hi] = std::minmax_element(FOrder.begin() + static_cast<std::ptrdiff_t>(start),
                                            FOrder.begin() + static_cast<std::ptrdiff_t>(FNext));
  const std::int32_t left = *lo, right = *hi;
  if (at(FColumnMap, left) < first || at(FColumnMap, right) < first) return;  // rows that never came
  for (std::int32_t j = 0; j < FY1 - FY0; ++j) {
    const std::int32_t storedColumn = at(FRowMap, j);
    std::uint32_t* out = FCanvas.Row(FY0 + j) + FX0;
    for (std::int32_t i = left; i <= right; ++i)
      out[i] = rows[static_cast<std::size_t>(at(FColumnMap, i) - first)][storedColumn] & 0x00FFFFFFu;
  }
}

}  // namespace sv
