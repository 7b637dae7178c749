// The saver threads of a window that covers several monitors, one a monitor,
// seen from the window as one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/SaverThread.h"

namespace sv {

// How long an owner waits for its stopped threads before the surface goes. The
// threads' sleeps end at once on the stop, so only a picture being decoded or
// a copy to the screen is left to finish.
inline constexpr std::int32_t kStoppedThreadWaitMs = 5000;

class TSaverThreadGroup {
 public:
  // `area`: the thread's monitor in the window's coordinates; the thread itself
  // draws on (0, 0, area's width, area's height).
  void Add(const TRect& area, std::shared_ptr<TSaverControl> thread);
  bool Empty() const { return FMembers.empty(); }

  // All first, so that the monitors stop together instead of one wait after another.
  void Terminate();
  // Waits, with one bound for all of them together, for the threads that were
  // asked to stop; those that have not finished by then are cut off from the
  // surface. True when all had finished.
  bool WaitOrReleaseSurface(std::int32_t timeoutMs);
  // The part of `rect` (window coordinates) on each monitor, in that monitor's
  // own coordinates; a monitor it does not touch hears nothing.
  void AddUpdateRect(const TRect& rect);

 private:
  struct TMember {
    TRect Area;
    std::shared_ptr<TSaverControl> Thread;
  };
  std::vector<TMember> FMembers;
};

}  // namespace sv
