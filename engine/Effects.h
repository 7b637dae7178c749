// Geometry and pacing of the twelve transition effects.
#pragma once

#include <cstdint>
#include <functional>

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

// One run of effect e on area R, a step at a time, for an owner that keeps the
// time and does the waiting: nothing in here sleeps or reads a clock. Step v is
// due at start + v x pause, start being the time of the first Step (a late
// owner catches up instead of adding up); after the last step, which is
// followed by one completing copy of the whole of R when it has not put the
// whole picture in place, the run ends one pause later. The clipped copies go
// out in order, empty ones left out. `mode` as above.
class TEffectRun {
 public:
  TEffectRun(std::int32_t effect, const TRect& r, const TStepSizes& steps, TSize frame,
             TEffectCopies mode = ecExact);

  // Steps alternate between copying and pacing. A copying step passes the
  // copies of step v due at nowMs to `copy` and returns 0: the owner makes
  // them and comes straight back. The pacing step that follows, at the time
  // they were done, returns the milliseconds until step v + 1 is due (0 or
  // less: due already); after the last step's pacing the run is done. An owner
  // that must not wait any more (a stop) just calls again at once.
  std::int64_t Step(std::int64_t nowMs, const std::function<void(const TCopy&)>& copy);
  bool Done() const { return FNext > FLast; }
  // Copies passed on so far.
  std::int32_t Copies() const { return FCopies; }

 private:
  void Pass(const TCopy& c, const std::function<void(const TCopy&)>& copy);
  void BringIn(const TCopy& c, const std::function<void(const TCopy&)>& copy);

  std::int32_t FEffect;
  TRect FR;
  TStepSizes FSteps;
  TSize FFrame;
  bool FKeepPace;
  bool FStrips;  // wipes that keep pace copy only the new strip
  std::int32_t FLast;
  std::int64_t FPauseMs;
  std::int32_t FNext = 0;        // the step to copy (or, FPacing, to pace)
  bool FPacing = false;          // step FNext has been copied; its wait comes next
  std::int64_t FStartMs = 0;     // time of the first step
  std::int64_t FCopiedAtMs = 0;  // time of the copying step, if it copied
  bool FCopied = false;          // the last copying step made its copy (was not left out)
  // How long the last copy took, in ms. The last step, which puts the whole
  // picture in place, starts early by that much, so that it is done when it is
  // due; a step whose copy would still run then is left out as well, so that
  // the last need not wait for the screen to take the bytes of the one before.
  std::int64_t FCopyCostMs = 0;
  TCopy FCovered{0, 0, 0, 0, 0, 0};  // the wipe's extent on the surface so far
  std::int32_t FCopies = 0;
};

}  // namespace sv
