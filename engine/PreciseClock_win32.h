// The saver thread's clock on Windows: the engine's clock, with sleeps as
// short as asked through a high-resolution waitable timer.
#pragma once

#include "engine/Clock.h"

namespace sv {

class TPreciseClock : public IClock {
 public:
  std::int64_t NowMs() override;
  std::int64_t TimeOfDayMs() override;
  bool Sleep(std::int64_t ms, TStopSignal& stop) override;
  // False on a system without high-resolution waitable timers; the pauses
  // then rest on the timer resolution that the caller raises.
  static bool HighResolutionTimers();
};

// The process's precise clock. It is never destroyed: a saver thread that did
// not finish in time may still sleep in it while the process ends.
TPreciseClock& PreciseClock();

}  // namespace sv
