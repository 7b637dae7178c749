// Time for the saver thread: the current time and sleeps that a stop request ends at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sv {

// A stop request: once Request() has been called, every sleep through it ends at once.
class TStopSignal {
 public:
  void Request();
  bool Requested() const { return FRequested.load(std::memory_order_acquire); }
  // Blocks for up to `ms` milliseconds of real time; returns true, early, once the stop is requested.
  bool WaitFor(std::int64_t ms);

 private:
  std::atomic<bool> FRequested{false};
  std::mutex FMutex;
  std::condition_variable FWake;
};

// The saver thread's clock. The real one is SystemClock(); tests and the
// authoring tool inject their own.
class IClock {
 public:
  virtual ~IClock() = default;
  // Monotonic time in milliseconds; only differences are meaningful.
  virtual std::int64_t NowMs() = 0;
  // Time of day in milliseconds (0 to 86,399,999); seeds the random picture order.
  virtual std::int64_t TimeOfDayMs() = 0;
  // Sleeps `ms` milliseconds (nothing when ms <= 0) unless `stop` is requested first.
  // Returns false when the stop request cut the sleep short or had already been made.
  virtual bool Sleep(std::int64_t ms, TStopSignal& stop) = 0;
};

// The process-wide real clock (steady clock, time of day in UTC, condition-variable sleeps).
IClock& SystemClock();

}  // namespace sv
