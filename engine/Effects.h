// Geometry and pacing of the twelve transition effects.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/Clock.h"
#include "engine/Surface.h"

namespace sv {

// One rectangle copy from the frame bitmap to the surface: the destination's
// top left corner and size, and the source point of the block of the same size.
struct TCopy {
  std::int32_t DstX, DstY, Width, Height, SrcX, SrcY;
  bool Empty() const { return Width <= 0 || Height <= 0; }
  friend bool operator==(const TCopy&, const TCopy&) = default;
};

enum TEffect : std::int32_t {
  efxWipeLeft = 0,
  efxWipeRight = 1,
  efxWipeDown = 2,
  efxWipeUp = 3,
  efxSlideLeft = 4,
  efxSlideRight = 5,
  efxSlideDown = 6,
  efxSlideUp = 7,
  efxLinesHorizental = 8,
  efxLinesVertical = 9,
  efxDissolveLarge = 10,
  efxDissolveSmall = 11,
};
inline constexpr std::int32_t kEffectCount = 12;

// The index k in EffectFlags of the flag that enables effect e.
std::int32_t EffectFlagIndex(std::int32_t effect);

// Step sizes in pixels: SX for the horizontal wipes and slides (0, 1, 4, 5), SY
// for the vertical ones (2, 3, 6, 7), DX and DY for the diagonal slides (8 to 11).
struct TStepSizes {
  std::int32_t SX, SY, DX, DY;
  friend bool operator==(const TStepSizes&, const TStepSizes&) = default;
};

// The step sizes of a frame. The fixed table (widths 640 and 800, then 1024,
// 1152, 1280 and 1600, then a preview less than 200 wide) wins; any other area
// gets steps derived from R so that every effect takes 49 to 101 steps where
// the area is large enough, and the diagonal slides reach both edges together
// as closely as the area allows.
TStepSizes StepSizesFor(std::int32_t areaWidth, const TRect& r);

// How an effect makes its copies. ecExact: every step copies what the step
// table defines, the whole part brought in so far. ecKeepPace: the wipes copy
// only the strip that is new since their last copy (they copy in place, so the
// surface ends each step pixel for pixel as with ecExact), and a step whose
// successor is already due when it comes is left out, except the last, which
// starts early by the length of the copy before it so as to be done when it
// is due (a step whose copy would still run by then is left out too): on a
// large area, where one copy can take longer than a pause, the effect keeps
// its duration instead of stretching with the copying time.
enum TEffectCopies : std::int32_t { ecExact, ecKeepPace };

// ecExact on the widths of the step table and in the preview, whose copies
// are fixed; ecKeepPace on every other area.
TEffectCopies EffectCopiesFor(std::int32_t areaWidth, const TRect& r);

// The loop bound N of effect e (it runs N + 1 steps, v = 0 to N); -1 for an
// effect number outside 0 to 11.
std::int32_t EffectLastStep(std::int32_t effect, const TRect& r, const TStepSizes& steps);

// The unclipped copy of step v of effect e on area R.
TCopy EffectCopy(std::int32_t effect, const TRect& r, const TStepSizes& steps, std::int32_t v);

// The part of `copy` whose destination lies inside R and whose source lies inside
// a bitmap of `source` size, each pixel kept at the place the unclipped copy gives it.
TCopy ClipCopy(const TCopy& copy, const TRect& r, TSize source);

// Milliseconds between two steps: 2 for the wipes and slides, 4 for the diagonal slides.
std::int32_t EffectPause(std::int32_t effect);

// Runs effect e: N + 1 clipped copies in order, step v due at start + v x pause
// (a late sleeper catches up instead of adding up), then, when the last step has
// not put the whole picture in place, one completing copy of the whole of R. Once
// `stop` is requested the remaining copies follow without pauses. Empty copies are
// not passed on. Returns the number of copies passed on. `mode` as above.
std::int32_t RunEffect(std::int32_t effect, const TRect& r, const TStepSizes& steps, TSize frame,
                       IClock& clock, TStopSignal& stop, const std::function<void(const TCopy&)>& copy,
                       TEffectCopies mode = ecExact);

}  // namespace sv
