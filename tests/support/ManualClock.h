// Time that moves only when a test moves it, or by what the code under test
// sleeps: every sleep returns at once and moves the time on by what it asked.
// Nothing really waits, so a run is fast and repeats exactly. The clock keeps
// the sleeps it was asked for and counts the reads of the time of day, so a
// test can check the pauses and the picks; it may be read on one thread while
// another sleeps on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/Clock.h"

namespace sv::test {

class TManualClock : public IClock {
 public:
  static constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

  // The time of day (milliseconds after midnight) when the clock reads 0.
  explicit TManualClock(std::int64_t timeOfDayAtZeroMs = 0) : FTimeOfDayAtZeroMs(timeOfDayAtZeroMs) {}

  std::int64_t NowMs() override { return NowUs() / 1000; }
  std::int64_t TimeOfDayMs() override {
    std::lock_guard<std::mutex> lock(FMutex);
    const std::int64_t step = FTimeOfDayReads++ * FTimeOfDayStepMs;
    return (FTimeOfDayAtZeroMs + NowMs() + step) % kDayMs;
  }
  // False, without moving the time or keeping the sleep, once the stop has
  // been requested.
  bool Sleep(std::int64_t ms, TStopSignal& stop) override {
    if (stop.Requested()) return false;
    std::lock_guard<std::mutex> lock(FMutex);
    FSleeps.push_back(ms);
    if (ms > 0) AdvanceUs(ms * 1000);
    return true;
  }

  // Microseconds, for code that paces itself finer than a millisecond.
  std::int64_t NowUs() const { return FNowUs.load(std::memory_order_acquire); }
  void SetUs(std::int64_t us) { FNowUs.store(us, std::memory_order_release); }
  void AdvanceUs(std::int64_t us) { FNowUs.fetch_add(us, std::memory_order_acq_rel); }
  void AdvanceMs(std::int64_t ms) { AdvanceUs(ms * 1000); }

  // The time of day at 0 becomes `atZeroMs`, and every read from now on is
  // `stepPerReadMs` later than the one before even when no time passes between
  // them, so that picks seeded from the time of day differ.
  void SetTimeOfDay(std::int64_t atZeroMs, std::int64_t stepPerReadMs) {
    std::lock_guard<std::mutex> lock(FMutex);
    FTimeOfDayAtZeroMs = atZeroMs;
    FTimeOfDayStepMs = stepPerReadMs;
  }
  std::int64_t TimeOfDayReads() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FTimeOfDayReads;
  }

  // Each sleep asked for and not refused, in milliseconds, oldest first.
  std::vector<std::int64_t> Sleeps() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FSleeps;
  }
  void ClearSleeps() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSleeps.clear();
  }

 private:
  std::atomic<std::int64_t> FNowUs{0};
  std::mutex FMutex;
  std::int64_t FTimeOfDayAtZeroMs;
  std::int64_t FTimeOfDayStepMs = 0;
  std::int64_t FTimeOfDayReads = 0;
  std::vector<std::int64_t> FSleeps;
};

}  // namespace sv::test
