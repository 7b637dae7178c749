// The slide-show engine's saver thread behind the windows' thread interface.
#pragma once

#include <memory>

#include "engine/SaverThread.h"
#include "fullscreen/SaverThreadControl.h"

namespace sv {

class TEngineSaverThread : public ISaverThreadControl {
 public:
  explicit TEngineSaverThread(std::shared_ptr<TSaverControl> control) : FControl(std::move(control)) {}
  void Terminate() override { FControl->Terminate(); }
  bool WaitFor(std::int32_t timeoutMs) override { return FControl->WaitFor(timeoutMs); }
  void ReleaseSurface() override { FControl->ReleaseSurface(); }
  void AddUpdateRect(const TFormRect& r) override {
    FControl->AddUpdateRect(TRect{r.Left, r.Top, r.Right, r.Bottom});
  }

 private:
  std::shared_ptr<TSaverControl> FControl;
};

// Starts the slide show on `surface` over `rect`; throws the data file's errors.
inline std::shared_ptr<ISaverThreadControl> StartEngineSaverThread(ISurface* surface, const TFormRect& rect,
                                                                   TSize screen, IClock* clock = nullptr,
                                                                   const TMonitorShare& share = {}) {
  return std::make_shared<TEngineSaverThread>(TSaverThread::Start(
      surface, TRect{rect.Left, rect.Top, rect.Right, rect.Bottom}, screen, clock, share));
}

}  // namespace sv
