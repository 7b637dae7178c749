// Nearest-neighbour scaling of a picture onto the frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/Bitmap32.h"
#include "engine/ExifOrientation.h"
#include "engine/Surface.h"

namespace sv {

// Scales the whole of `picture` into `dest` of `canvas`, clipped to the canvas:
// destination pixel x takes source column floor((x - dest.Left + 1/2) x iw / dw),
// rows alike. Nothing is drawn for an empty destination or picture. The
// pixels' X byte is cleared on the way.
void StretchDraw(TBitmap32& canvas, const TRect& dest, const TBitmap32& picture);

// StretchDraw of a picture turned upright by `orientation`, drawn while the
// stored picture's rows come one strip after another, so that the picture
// itself is never held: every canvas pixel is written as soon as the stored row
// it shows has come. The canvas ends up exactly as StretchDraw(canvas, dest,
// OrientPicture(stored picture, orientation)) leaves it.
class TStripStretch {
 public:
  // `stored` is the size of the picture as its rows come.
  TStripStretch(TBitmap32& canvas, const TRect& dest, TSize stored, TOrientation orientation);
  // Stored rows first to first + rows.size() - 1, each stored.Width pixels;
  // strips come top to bottom, every row once.
  void Rows(std::int32_t first, std::span<const std::uint32_t* const> rows);

 private:
  TBitmap32& FCanvas;
  bool FSwap = false;
  std::int32_t FX0 = 0, FX1 = 0, FY0 = 0, FY1 = 0;  // the canvas part drawn, clipped
  // Without a swap: stored column of each canvas column, stored row of each
  // canvas row. With one: stored row of each canvas column, stored column of
  // each canvas row.
  std::vector<std::int32_t> FColumnMap, FRowMap;
  // Canvas rows (or, with a swap, columns) in the order of the stored rows they show.
  std::vector<std::int32_t> FOrder;
  std::size_t FNext = 0;  // the first of FOrder not drawn yet
};

}  // namespace sv
