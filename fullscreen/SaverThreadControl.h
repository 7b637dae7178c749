// What the windows that host the slide show need of a running saver thread.
#pragma once

#include <cstdint>

namespace sv {

// Left, Top, Right, Bottom in pixels; Right and Bottom exclusive.
struct TFormRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend bool operator==(const TFormRect&, const TFormRect&) = default;
};

// A started saver thread, seen from its owner's window thread.
class ISaverThreadControl {
 public:
  virtual ~ISaverThreadControl() = default;
  // Asks the thread to stop; its sleeps end at once, the frame in progress ends early.
  virtual void Terminate() = 0;
  // Waits at most timeoutMs milliseconds for the thread to finish; true when it has.
  virtual bool WaitFor(std::int32_t timeoutMs) = 0;
  // After this the thread never touches the surface again, finished or not:
  // for an owner whose wait timed out and that is about to free the surface.
  virtual void ReleaseSurface() = 0;
  // Widens the area that frames draw over (called from paint handling).
  virtual void AddUpdateRect(const TFormRect& rect) = 0;
};

// How long an owner waits for its stopped thread before the surface goes. The
// thread's sleeps end at once on the stop, so only a picture being decoded or
// a copy to the screen is left to finish.
inline constexpr std::int32_t kStoppedThreadWaitMs = 5000;

// Waits at most timeoutMs milliseconds for a thread that was asked to stop; one
// that has not finished by then is cut off from the surface. True when it had
// finished.
inline bool WaitOrReleaseSurface(ISaverThreadControl& thread, std::int32_t timeoutMs) {
  if (thread.WaitFor(timeoutMs)) return true;
  thread.ReleaseSurface();
  return false;
}

}  // namespace sv
