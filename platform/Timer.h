// A repeating timer on the owner's thread. The Win32 timers are in
// Timer_win32; the tests fire fakes by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace sv {

// A repeating timer whose handler runs on the thread that owns it, between
// that thread's other work (never concurrently with it).
class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual void SetOnTimer(std::function<void()> handler) = 0;
  virtual void SetInterval(std::uint32_t milliseconds) = 0;
  virtual std::uint32_t Interval() const = 0;
  // An enabled timer with interval 0 never fires.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

class ITimerFactory {
 public:
  virtual ~ITimerFactory() = default;
  // A new timer: disabled, interval 0, no handler.
  virtual std::unique_ptr<ITimer> CreateTimer() = 0;
};

}  // namespace sv
