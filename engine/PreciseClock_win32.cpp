/*
 * Time queries go straight to the engine's SystemClock(), while a sleep wraps the caller's stop
 * signal in an adapter and hands it to PreciseSleep. That loop calls back for counter readings,
 * coarse waits and short timer waits. A timer wait does not watch the stop signal, so a stop is
 * noticed only once it ends.
 */
#include "engine/PreciseClock_win32.h"

#include <windows.h>

#include "engine/PreciseSleep.h"
#include "platform/Scoped_win32.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace sv {

namespace {

HANDLE CreateHighResolutionTimer() {
  return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

// One timer per sleeping thread, closed when the thread ends.
class TThreadTimer {
 public:
  TThreadTimer() : FTimer(CreateHighResolutionTimer()) {
    // Without the high-resolution flag a plain waitable timer follows the
    // system's timer resolution.
    if (!FTimer) FTimer.Reset(CreateWaitableTimerW(nullptr, TRUE, nullptr));
  }

  void Wait(std::int64_t us) {
    // Without a timer, round up to whole milliseconds: 1200 us sleeps 2 ms, not 1.
    if (!FTimer) {
      ::Sleep(static_cast<DWORD>((us + 999) / 1000));
      return;
    }
    LARGE_INTEGER due;
    due.QuadPart = -us * 10;  // relative, in 100 ns units
    // Setting the timer also clears its signaled state, so the manual-reset fallback can be used
    // again.
    if (SetWaitableTimer(FTimer.Get(), &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(FTimer.Get(), INFINITE);
    } else {
      ::Sleep(static_cast<DWORD>((us + 999) / 1000));
    }
  }

 private:
  TScopedHandle FTimer;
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
    // Whole seconds and the remainder are scaled apart, so a large counter does not overflow in
    // the multiplication. At 10 MHz, 25000000 ticks give 2000000 + 500000 us.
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
  // Probed once per process; the test timer is a temporary and only the answer is kept.
  static const bool available = static_cast<bool>(TScopedHandle(CreateHighResolutionTimer()));
  return available;
}

TPreciseClock& PreciseClock() {
  static TPreciseClock* clock = new TPreciseClock;
  return *clock;
}

}  // namespace sv
