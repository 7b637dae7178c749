/*
 * Works towards one fixed deadline and measures what is left on each pass, so a wait that
 * overshoots shortens the next one instead of adding up.
 */
#include "engine/PreciseSleep.h"

#include <algorithm>

namespace sv {

bool PreciseSleep(std::int64_t ms, ISleepPrimitives& primitives) {
  if (primitives.StopRequested()) return false;
  if (ms <= 0) return true;
  const std::int64_t deadline = primitives.NowUs() + ms * 1000;
  for (;;) {
    if (primitives.StopRequested()) return false;
    const std::int64_t remaining = deadline - primitives.NowUs();
    if (remaining <= 0) return true;
    if (remaining > kCoarseMarginMs * 1000) {
      // Of a 50 ms pause, about 30 ms pass here.
      if (primitives.CoarseWait(remaining / 1000 - kCoarseMarginMs)) return false;
    } else {
      primitives.PreciseWait(std::min(remaining, kPreciseSliceUs));
    }
  }
}

}  // namespace sv
