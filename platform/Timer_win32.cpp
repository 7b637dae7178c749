#include "platform/Timer_win32.h"

#include <exception>
#include <map>

namespace sv {

namespace {

class TWin32Timer;

// Live timers by their timer id, so the timer procedure finds its object. All
// on the owner's thread, which is the only one that creates timers.
std::map<UINT_PTR, TWin32Timer*>& LiveTimers() {
  static std::map<UINT_PTR, TWin32Timer*> timers;
  return timers;
}

UINT_PTR NextTimerId() {
  static UINT_PTR next = 0x5600;
  return ++next;
}

class TWin32Timer : public ITimer {
 public:
  TWin32Timer(HWND owner, TTimerErrorHandler onError) : FOwner(owner), FOnError(std::move(onError)) {}
  ~TWin32Timer() override { Stop(); }

  void SetOnTimer(std::function<void()> handler) override { FHandler = std::move(handler); }
  void SetInterval(std::uint32_t milliseconds) override {
    FInterval = milliseconds;
    Apply();
  }
  std::uint32_t Interval() const override { return FInterval; }
  void SetEnabled(bool enabled) override {
    FEnabled = enabled;
    Apply();
  }
  bool Enabled() const override { return FEnabled; }

  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = LiveTimers().find(id);
    if (it != LiveTimers().end()) it->second->Fire();
  }

 private:
  void Apply() {
    Stop();
    if (!FEnabled || FInterval == 0) return;
    UINT_PTR id = SetTimer(FOwner, FOwner ? NextTimerId() : 0, FInterval, &TimerProc);
    if (id == 0) return;
    FId = id;
    LiveTimers()[FId] = this;
  }

  void Stop() {
    if (FId == 0) return;
    KillTimer(FOwner, FId);
    LiveTimers().erase(FId);
    FId = 0;
  }

  void Fire() {
    // An error box runs a message loop of its own; the ticks it would
    // dispatch meanwhile wait until the box is gone.
    if (FInHandler || !FHandler) return;
    FInHandler = true;
    try {
      FHandler();
    } catch (const std::exception& error) {
      if (FOnError) FOnError(error.what());
    } catch (...) {
      if (FOnError) FOnError("Unknown error in a timer handler");
    }
    FInHandler = false;
  }

  HWND FOwner;
  TTimerErrorHandler FOnError;
  std::function<void()> FHandler;
  std::uint32_t FInterval = 0;
  bool FEnabled = false;
  bool FInHandler = false;
  UINT_PTR FId = 0;
};

}  // namespace

std::unique_ptr<ITimer> TWin32TimerFactory::CreateTimer() {
  return std::make_unique<TWin32Timer>(FOwner, FOnError);
}

}  // namespace sv
