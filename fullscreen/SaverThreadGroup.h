// The saver threads of a window that covers several monitors, one a monitor,
// seen from the window as one.
#pragma once

#include <memory>
#include <vector>

#include "fullscreen/SaverThreadControl.h"

namespace sv {

class TSaverThreadGroup : public ISaverThreadControl {
 public:
  // `area`: the thread's monitor in the window's coordinates; the thread itself
  // draws on (0, 0, area's width, area's height).
  void Add(const TFormRect& area, std::shared_ptr<ISaverThreadControl> thread);
  bool Empty() const { return FMembers.empty(); }

  void Terminate() override;
  // One bound for all of them together.
  bool WaitFor(std::int32_t timeoutMs) override;
  void ReleaseSurface() override;
  // The part of `rect` (window coordinates) on each monitor, in that monitor's
  // own coordinates; a monitor it does not touch hears nothing.
  void AddUpdateRect(const TFormRect& rect) override;

 private:
  struct TMember {
    TFormRect Area;
    std::shared_ptr<ISaverThreadControl> Thread;
  };
  std::vector<TMember> FMembers;
};

}  // namespace sv
