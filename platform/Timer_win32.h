// SetTimer-driven timers: the handler runs on the thread that owns the owner
// window, from its message loop.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/Timer.h"

namespace sv {

// What a timer does with an error its handler raises: the platform's error
// box, shown once while the timer holds further ticks back.
using TTimerErrorHandler = std::function<void(const std::string& message)>;

class TWin32TimerFactory : public ITimerFactory {
 public:
  // owner may be null: the timers are then thread timers of the calling thread.
  TWin32TimerFactory(HWND owner, TTimerErrorHandler onError) : FOwner(owner), FOnError(std::move(onError)) {}
  std::unique_ptr<ITimer> CreateTimer() override;

 private:
  HWND FOwner;
  TTimerErrorHandler FOnError;
};

}  // namespace sv
