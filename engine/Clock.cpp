/*
 * Provides sleeps that another thread can cut short, and the real clock that uses them.
 * TSystemClock passes its sleeps to TStopSignal, which waits on a condition variable until the
 * time is up or Request sets the flag. Nothing resets that flag, so later waits return at once
 * too.
 */
#include "engine/Clock.h"

#include <chrono>

namespace sv {

void TStopSignal::Request() {
  {
    // Without the lock, the store and the notify could both fall between a waiter's check and its
    // blocking, and the wake-up would be lost.
    std::lock_guard<std::mutex> lock(FMutex);
    FRequested.store(true, std::memory_order_release);
  }
  FWake.notify_all();
}

bool TStopSignal::WaitFor(std::int64_t ms) {
  if (Requested()) return true;
  if (ms <= 0) return false;
  // Long sleeps wait in slices of a day so that no deadline overflows the clock.
  constexpr std::int64_t kSlice = 24LL * 3600 * 1000;
  auto deadline = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(FMutex);
  while (ms > 0) {
    const std::int64_t slice = ms < kSlice ? ms : kSlice;
    ms -= slice;
    // Advancing the previous deadline, not the current time, keeps delays between slices from
    // adding up.
    deadline += std::chrono::milliseconds(slice);
    if (FWake.wait_until(lock, deadline, [this] { return Requested(); })) return true;
  }
  return false;
}

namespace {

class TSystemClock final : public IClock {
 public:
  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::int64_t TimeOfDayMs() override {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return sinceEpoch.count() % (24LL * 3600 * 1000);
  }
  bool Sleep(std::int64_t ms, TStopSignal& stop) override {
    if (stop.Requested()) return false;
    return !stop.WaitFor(ms);
  }
};

}  // namespace

IClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

}  // namespace sv
