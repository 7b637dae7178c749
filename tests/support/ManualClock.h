// Time that moves only when a test moves it, or by what the code under test
// sleeps: every sleep returns at once and moves the time on by what it asked.
// Nothing really waits, so a run is fast and repeats exactly.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/Clock.h"

namespace sv::test {

class TManualClock : public IClock {
 public:
  static constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

  // The time of day (milliseconds after midnight) when the clock reads 0.
  explicit TManualClock(std::int64_t timeOfDayAtZeroMs = 0) : FTimeOfDayAtZeroMs(timeOfDayAtZeroMs) {}

  std::int64_t NowMs() override { return NowUs() / 1000; }
  std::int64_t TimeOfDayMs() override { return (FTimeOfDayAtZeroMs + NowMs()) % kDayMs; }
  // False, without moving the time, once the stop has been requested.
  bool Sleep(std::int64_t ms, TStopSignal& stop) override {
    if (stop.Requested()) return false;
    if (ms > 0) AdvanceUs(ms * 1000);
    return true;
  }

  // Microseconds, for code that paces itself finer than a millisecond. The
  // time may be read on one thread while another moves it.
  std::int64_t NowUs() const { return FNowUs.load(std::memory_order_acquire); }
  void SetUs(std::int64_t us) { FNowUs.store(us, std::memory_order_release); }
  void AdvanceUs(std::int64_t us) { FNowUs.fetch_add(us, std::memory_order_acq_rel); }
  void AdvanceMs(std::int64_t ms) { AdvanceUs(ms * 1000); }

 private:
  std::atomic<std::int64_t> FNowUs{0};
  const std::int64_t FTimeOfDayAtZeroMs;
};

}  // namespace sv::test
