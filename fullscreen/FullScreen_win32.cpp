#include "fullscreen/FullScreen_win32.h"

#include <windows.h>

#include <timeapi.h>

#include "fullscreen/FullScreenForm_win32.h"

#include "fullscreen/PreciseClock_win32.h"

namespace sv {

namespace {

// How long the end of the run waits for the stopped saver thread. Its sleeps
// end at once on the stop, so only a picture being decoded or a copy to the
// screen is left to finish.
constexpr std::int32_t kStoppedThreadWaitMs = 5000;
// The window thread's wake while the slide show draws from its own thread: a
// frame reaches the screen at most this long after it was drawn.
constexpr DWORD kDrawingWakeMs = 10;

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
  int exitCode = RunMessageLoop(kDrawingWakeMs);
  // The window was hidden at the stop; its canvas goes only when the thread
  // has finished or has been cut off from it.
  window.Form().WaitForStoppedThread(kStoppedThreadWaitMs);
  return exitCode;
}

}  // namespace sv
