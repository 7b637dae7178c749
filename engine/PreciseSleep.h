// Pauses as short as asked on a system whose plain waits are rounded up to its
// timer tick (15.6 ms on Windows by default): the far part of a pause waits on
// the stop request, coarse, the last milliseconds on a precise timer.
#pragma once

#include <cstdint>

namespace sv {

// What a precise sleep is made of.
class ISleepPrimitives {
 public:
  virtual ~ISleepPrimitives() = default;
  // Monotonic time in microseconds.
  virtual std::int64_t NowUs() = 0;
  // Waits up to ms milliseconds, ended at once by the stop request; may
  // overshoot by a timer tick. True when the stop has been requested.
  virtual bool CoarseWait(std::int64_t ms) = 0;
  // Blocks for about us microseconds, accurately.
  virtual void PreciseWait(std::int64_t us) = 0;
  virtual bool StopRequested() = 0;
};

// Longer than a timer tick, so that a coarse wait never runs past the deadline.
inline constexpr std::int64_t kCoarseMarginMs = 20;
// The stop request is looked at between precise waits of at most this long.
inline constexpr std::int64_t kPreciseSliceUs = 2000;

// Sleeps ms milliseconds unless the stop comes first (nothing when ms <= 0).
// False when the stop request cut the sleep short or had already been made.
bool PreciseSleep(std::int64_t ms, ISleepPrimitives& primitives);

}  // namespace sv
