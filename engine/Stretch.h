// Nearest-neighbour scaling of a picture onto the frame.
#pragma once

#include "engine/Bitmap32.h"
#include "engine/Surface.h"

namespace sv {

// Scales the whole of `picture` into `dest` of `canvas`, clipped to the canvas:
// destination pixel x takes source column floor((x - dest.Left + 1/2) x iw / dw),
// rows alike. Nothing is drawn for an empty destination or picture. The
// pixels' X byte is cleared on the way.
void StretchDraw(TBitmap32& canvas, const TRect& dest, const TBitmap32& picture);

}  // namespace sv
