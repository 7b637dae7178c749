#include "fullscreen/FullScreen_win32.h"

#include <windows.h>

#include <timeapi.h>

#include "fullscreen/FullScreenForm_win32.h"

#include "engine/PreciseClock_win32.h"

namespace sv {

namespace {

// The system timer at 1 ms for the saver's lifetime, so that the effects'
// pauses of a few milliseconds are not rounded up to the 15.6 ms tick; only
// where the saver thread's clock has no high-resolution timer to sleep on.
class TTimerResolution {
 public:
  explicit TTimerResolution(bool wanted) : FSet(wanted && timeBeginPeriod(1) == TIMERR_NOERROR) {}
  ~TTimerResolution() {
    if (FSet) timeEndPeriod(1);
  }
  TTimerResolution(const TTimerResolution&) = delete;
  TTimerResolution& operator=(const TTimerResolution&) = delete;

 private:
  bool FSet;
};

}  // namespace

int RunFullScreenSaver() {
  TTimerResolution resolution(!TPreciseClock::HighResolutionTimers());
  TFullScreenWindow window;
  window.Create();
  window.Show();
  int exitCode = RunDrawingMessageLoop(window.FramesDrawn());
  // A loop that ended without a close is stopped here as a close would; the
  // canvas goes only when the thread has finished or has been cut off from it.
  window.WaitForStoppedThread(kStoppedThreadWaitMs);
  return exitCode;
}

}  // namespace sv
