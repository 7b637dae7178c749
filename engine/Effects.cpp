#include "engine/Effects.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace sv {

namespace {

constexpr std::int32_t kFlagOfEffect[kEffectCount] = {14, 15, 12, 13, 10, 11, 8, 9, 4, 5, 2, 3};

// Steps per effect that derived step sizes aim for: 49 to 101 copies.
constexpr std::int32_t kFewestSteps = 48;
constexpr std::int32_t kMostSteps = 100;

std::optional<TStepSizes> TableStepSizes(std::int32_t areaWidth, const TRect& r) {
  std::optional<TStepSizes> result;
  if (areaWidth == 640 || areaWidth == 800) result = TStepSizes{8, 8, 8, 6};
  if (areaWidth == 1024 || areaWidth == 1152 || areaWidth == 1280 || areaWidth == 1600)
    result = TStepSizes{16, 16, 16, 12};
  if (r.Right < 200) result = TStepSizes{2, 2, 4, 3};
  return result;
}

bool InRange(std::int64_t n) {
  return n >= kFewestSteps && n <= kMostSteps;
}

// How far the last steps of the diagonal slides and of the wipes miss the
// edges, as a fraction of the area (0 when every effect ends exactly on them).
double Miss(std::int64_t w, std::int64_t h, std::int64_t dx, std::int64_t dy) {
  const std::int64_t nAcross = w / dx;  // effects 8, 9
  const std::int64_t nDown = h / dy;    // effects 10, 11
  const double across = static_cast<double>(std::llabs(w - nAcross * dx) + std::llabs(w - nDown * dx));
  const double down = static_cast<double>(std::llabs(h - nAcross * dy) + std::llabs(h - nDown * dy));
  return across / static_cast<double>(w) + down / static_cast<double>(h);
}

TStepSizes DerivedStepSizes(std::int64_t w, std::int64_t h) {
  if (w <= 0 || h <= 0) return {1, 1, 1, 1};
  // Try every step count the effects may take and keep the pair of step sizes
  // whose effects all stay inside 49 to 101 steps and miss the edges least;
  // among equals the one with more (smoother) steps.
  std::optional<TStepSizes> best;
  double bestMiss = std::numeric_limits<double>::infinity();
  for (std::int64_t n = kMostSteps; n >= kFewestSteps; --n) {
    const std::int64_t dx = w / n;
    const std::int64_t dy = h / n;
    if (dx < 1 || dy < 1) continue;
    if (!InRange(w / dx) || !InRange(h / dy)) continue;
    const double miss = Miss(w, h, dx, dy);
    if (miss < bestMiss) {
      bestMiss = miss;
      best = TStepSizes{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy),
                        static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)};
    }
  }
  if (best) return *best;
  // An area too narrow or too low for 49 steps along one axis: one pixel per
  // step there, about 64 steps along the other; the completing copy evens out
  // the diagonal slides.
  auto along = [](std::int64_t extent) {
    return static_cast<std::int32_t>(extent <= kMostSteps ? 1 : std::max<std::int64_t>(1, extent / 64));
  };
  const std::int32_t sx = along(w);
  const std::int32_t sy = along(h);
  return {sx, sy, sx, sy};
}

}  // namespace

std::int32_t EffectFlagIndex(std::int32_t effect) {
  return effect >= 0 && effect < kEffectCount ? kFlagOfEffect[effect] : -1;
}

TEffectCopies EffectCopiesFor(std::int32_t areaWidth, const TRect& r) {
  return TableStepSizes(areaWidth, r) ? ecExact : ecKeepPace;
}

TStepSizes StepSizesFor(std::int32_t areaWidth, const TRect& r) {
  if (auto table = TableStepSizes(areaWidth, r)) return *table;
  // The effects measure the area as (0, 0) to (R.Right, R.Bottom).
  return DerivedStepSizes(r.Right, r.Bottom);
}

std::int32_t EffectLastStep(std::int32_t effect, const TRect& r, const TStepSizes& steps) {
  const std::int32_t w = r.Right;
  const std::int32_t h = r.Bottom;
  auto div = [](std::int32_t extent, std::int32_t step) {
    return step > 0 && extent > 0 ? extent / step : 0;
  };
  switch (effect) {
    case efxWipeLeft:
    case efxWipeRight:
    case efxSlideLeft:
    case efxSlideRight:
      return div(w, steps.SX);
    case efxWipeDown:
    case efxWipeUp:
    case efxSlideDown:
    case efxSlideUp:
      return div(h, steps.SY);
    case efxLinesHorizental:
    case efxLinesVertical:
      return div(w, steps.DX);
    case efxDissolveLarge:
    case efxDissolveSmall:
      return div(h, steps.DY);
    default:
      return -1;
  }
}

TCopy EffectCopy(std::int32_t effect, const TRect& r, const TStepSizes& steps, std::int32_t v) {
  const std::int32_t w = r.Right;
  const std::int32_t h = r.Bottom;
  const bool vertical = effect >= efxWipeDown && effect <= efxWipeUp;
  const bool verticalSlide = effect >= efxSlideDown && effect <= efxSlideUp;
  const std::int32_t a =
      effect >= efxLinesHorizental ? v * steps.DX : v * (vertical || verticalSlide ? steps.SY : steps.SX);
  const std::int32_t b = v * steps.DY;
  switch (effect) {
    case efxWipeLeft:
      return {0, 0, a, h, 0, 0};
    case efxWipeRight:
      return {w - a, 0, a, h, w - a, 0};
    case efxWipeDown:
      return {0, h - a, w, a, 0, h - a};
    case efxWipeUp:
      return {0, 0, w, a, 0, 0};
    case efxSlideLeft:
      return {0, 0, a, h, w - a, 0};
    case efxSlideRight:
      return {w - a, 0, a, h, 0, 0};
    case efxSlideDown:
      return {0, 0, w, a, 0, h - a};
    case efxSlideUp:
      return {0, h - a, w, a, 0, 0};
    case efxLinesHorizental:
      return {0, 0, a, b, w - a, h - b};
    case efxLinesVertical:
      return {w - a, 0, a, b, 0, h - b};
    case efxDissolveLarge:
      return {0, h - b, a, b, w - a, 0};
    case efxDissolveSmall:
      return {w - a, h - b, a, b, 0, 0};
    default:
      return {0, 0, 0, 0, 0, 0};
  }
}

TCopy ClipCopy(const TCopy& copy, const TRect& r, TSize source) {
  // 64-bit so that no sum of a hostile rectangle overflows.
  std::int64_t dx0 = copy.DstX, dy0 = copy.DstY;
  std::int64_t dx1 = dx0 + copy.Width, dy1 = dy0 + copy.Height;
  const std::int64_t offX = static_cast<std::int64_t>(copy.SrcX) - copy.DstX;
  const std::int64_t offY = static_cast<std::int64_t>(copy.SrcY) - copy.DstY;
  dx0 = std::max({dx0, std::int64_t{r.Left}, -offX});
  dy0 = std::max({dy0, std::int64_t{r.Top}, -offY});
  dx1 = std::min({dx1, std::int64_t{r.Right}, source.Width - offX});
  dy1 = std::min({dy1, std::int64_t{r.Bottom}, source.Height - offY});
  if (dx1 <= dx0 || dy1 <= dy0) return {0, 0, 0, 0, 0, 0};
  return {static_cast<std::int32_t>(dx0),        static_cast<std::int32_t>(dy0),
          static_cast<std::int32_t>(dx1 - dx0),  static_cast<std::int32_t>(dy1 - dy0),
          static_cast<std::int32_t>(dx0 + offX), static_cast<std::int32_t>(dy0 + offY)};
}

std::int32_t EffectPause(std::int32_t effect) {
  return effect >= efxLinesHorizental ? 4 : 2;
}

namespace {

bool IsWipe(std::int32_t effect) {
  return effect >= efxWipeLeft && effect <= efxWipeUp;
}

// The part of the in-place copy `to` that the in-place copy `from`, anchored at
// the same edge of R, has not covered yet: a strip along the wipe's direction.
TCopy Uncovered(const TCopy& to, const TCopy& from) {
  if (from.Empty()) return to;
  TCopy strip = to;
  if (from.Height == to.Height && from.DstY == to.DstY) {
    // Across: anchored at the left edge when both start there, else at the right.
    strip.Width = to.Width - from.Width;
    if (from.DstX == to.DstX) strip.DstX = to.DstX + from.Width;
  } else {
    strip.Height = to.Height - from.Height;
    if (from.DstY == to.DstY) strip.DstY = to.DstY + from.Height;
  }
  strip.SrcX = strip.DstX + (to.SrcX - to.DstX);
  strip.SrcY = strip.DstY + (to.SrcY - to.DstY);
  return strip;
}

}  // namespace

TEffectRun::TEffectRun(std::int32_t effect, const TRect& r, const TStepSizes& steps, TSize frame,
                       TEffectCopies mode)
    : FEffect(effect),
      FR(r),
      FSteps(steps),
      FFrame(frame),
      FKeepPace(mode == ecKeepPace),
      FStrips(FKeepPace && IsWipe(effect)),
      FLast(EffectLastStep(effect, r, steps)),
      FPauseMs(EffectPause(effect)) {}

void TEffectRun::Pass(const TCopy& c, const std::function<void(const TCopy&)>& copy) {
  const TCopy clipped = ClipCopy(c, FR, FFrame);
  if (clipped.Empty()) return;
  copy(clipped);
  ++FCopies;
}

void TEffectRun::BringIn(const TCopy& c, const std::function<void(const TCopy&)>& copy) {
  if (!FStrips) {
    Pass(c, copy);
    return;
  }
  Pass(Uncovered(c, FCovered), copy);
  FCovered = c;
}

std::int64_t TEffectRun::Step(std::int64_t nowMs, const std::function<void(const TCopy&)>& copy) {
  if (Done()) return 0;
  const std::int32_t v = FNext;
  if (FPacing) {
    if (FCopied) FCopyCostMs = nowMs - FCopiedAtMs;
    FPacing = false;
    ++FNext;
    std::int64_t wait = FStartMs + (v + 1) * FPauseMs - nowMs;
    if (FKeepPace && v + 1 == FLast) wait -= FCopyCostMs;
    return wait;
  }
  if (v == 0) FStartMs = nowMs;
  const bool late =
      FKeepPace && v < FLast &&
      (nowMs >= FStartMs + (v + 1) * FPauseMs || nowMs + 2 * FCopyCostMs > FStartMs + FLast * FPauseMs);
  FCopied = !late;
  FCopiedAtMs = nowMs;
  if (!late) BringIn(EffectCopy(FEffect, FR, FSteps, v), copy);
  if (v == FLast) {
    // Areas the steps do not divide evenly, or whose proportions the diagonal
    // steps do not fit, end short of (or past) the edges: finish in place.
    const TCopy whole{FR.Left, FR.Top, FR.Right - FR.Left, FR.Bottom - FR.Top, FR.Left, FR.Top};
    const TCopy lastCopy = ClipCopy(EffectCopy(FEffect, FR, FSteps, v), FR, FFrame);
    const TCopy wholeCopy = ClipCopy(whole, FR, FFrame);
    if (!(lastCopy == wholeCopy)) BringIn(whole, copy);
  }
  FPacing = true;
  return 0;
}

}  // namespace sv
