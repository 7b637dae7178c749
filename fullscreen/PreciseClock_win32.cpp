/*
 * Sleeps the calling thread for a number of milliseconds or until a stop signal, using Windows
 * timers and the performance counter. TPreciseClock::Sleep wraps the signal in a primitives object
 * that lives for that one call, and PreciseSleep drives it. Coarse waits go through the signal;
 * precise waits block on a timer and do not look at it.
 */
#include "fullscreen/PreciseClock_win32.h"

#include <windows.h>

#include "fullscreen/PreciseSleep.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace sv {

namespace {

// Null when the system does not accept the flag. The caller owns the handle and must close it.
HANDLE CreateHighResolutionTimer() {
  return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

// One timer per sleeping thread, closed when the thread ends.
class TThreadTimer {
 public:
  TThreadTimer() : FTimer(CreateHighResolutionTimer()) {
    // Without the high-resolution flag a plain waitable timer follows the
    // system's timer resolution.
    if (!FTimer) FTimer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  }
  ~TThreadTimer() {
    if (FTimer) CloseHandle(FTimer);
  }
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  void Wait(std::int64_t us) {
    // Rounds up to whole milliseconds so that the wait is not cut short: 1 us gives 1 ms, 1500 us
    // gives 2 ms.
    if (!FTimer) {
      ::Sleep(static_cast<DWORD>((us + 999) / 1000));
      return;
    }
    LARGE_INTEGER due;
    // 500 us becomes -5000; a positive number would be taken as an absolute time.
    due.QuadPart = -us * 10;  // relative, in 100 ns units
    if (SetWaitableTimer(FTimer, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(FTimer, INFINITE);
    } else {
      ::Sleep(static_cast<DWORD>((us + 999) / 1000));
    }
  }

 private:
  HANDLE FTimer;
};

class TStopSignalPrimitives : public ISleepPrimitives {
 public:
  explicit TStopSignalPrimitives(TStopSignal& stop) : FStop(stop) {}
  std::int64_t NowUs() override {
    static const LARGE_INTEGER frequency = [] {
      LARGE_INTEGER f;
      QueryPerformanceFrequency(&f);
      return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the rest are scaled apart, since ticks * 1000000 would overflow 64 bits
    // after about 10.7 days at 10 MHz. At that rate 25000000 ticks give 2 * 1000000 + 500000 us.
    return static_cast<std::int64_t>(now.QuadPart / frequency.QuadPart * 1000000 +
                                     now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
  }
  bool CoarseWait(std::int64_t ms) override { return FStop.WaitFor(ms); }
  void PreciseWait(std::int64_t us) override {
    thread_local TThreadTimer timer;
    timer.Wait(us);
  }
  bool StopRequested() override { return FStop.Requested(); }

 private:
  TStopSignal& FStop;
};

}  // namespace

std::int64_t TPreciseClock::NowMs() {
  return SystemClock().NowMs();
}

std::int64_t TPreciseClock::TimeOfDayMs() {
  return SystemClock().TimeOfDayMs();
}

bool TPreciseClock::Sleep(std::int64_t ms, TStopSignal& stop) {
  TStopSignalPrimitives primitives(stop);
  return PreciseSleep(ms, primitives);
}

bool TPreciseClock::HighResolutionTimers() {
  static const bool available = [] {
    HANDLE timer = CreateHighResolutionTimer();
    if (!timer) return false;
    CloseHandle(timer);
    return true;
  }();
  return available;
}

TPreciseClock& PreciseClock() {
  // Never deleted, so the reference stays valid while other statics are destroyed at exit.
  static TPreciseClock* clock = new TPreciseClock;
  return *clock;
}

}  // namespace sv
