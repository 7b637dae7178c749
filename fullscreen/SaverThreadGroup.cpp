/*
 * Passes a window's calls on to the threads that draw its monitors and joins their answers into
 * one. Terminate must come before WaitOrReleaseSurface, which itself asks no thread to stop.
 */
#include "fullscreen/SaverThreadGroup.h"

#include <algorithm>
#include <chrono>

namespace sv {

void TSaverThreadGroup::Add(const TRect& area, std::shared_ptr<TSaverControl> thread) {
  FMembers.push_back(TMember{area, std::move(thread)});
}

void TSaverThreadGroup::Terminate() {
  for (TMember& m : FMembers) m.Thread->Terminate();
}

bool TSaverThreadGroup::WaitOrReleaseSurface(std::int32_t timeoutMs) {
  // One deadline serves all members: of 5000 ms, a first thread that takes 3000 leaves 2000 for
  // the rest. Once it has passed, the others are asked with 0.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  bool all = true;
  for (TMember& m : FMembers) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (!m.Thread->WaitFor(static_cast<std::int32_t>(std::max<long long>(left, 0)))) all = false;
  }
  // Only after every wait: a thread released early would still hold the others' share of the bound.
  if (!all)
    for (TMember& m : FMembers) m.Thread->ReleaseSurface();
  return all;
}

void TSaverThreadGroup::AddUpdateRect(const TRect& rect) {
  for (TMember& m : FMembers) {
    // For a monitor at 1920 to 3840, a rect from 1900 to 2000 is cut to 1920 to 2000 and passed on
    // as 0 to 80.
    const TRect cut{std::max(rect.Left, m.Area.Left), std::max(rect.Top, m.Area.Top),
                    std::min(rect.Right, m.Area.Right), std::min(rect.Bottom, m.Area.Bottom)};
    if (cut.Right <= cut.Left || cut.Bottom <= cut.Top) continue;
    m.Thread->AddUpdateRect(TRect{cut.Left - m.Area.Left, cut.Top - m.Area.Top, cut.Right - m.Area.Left,
                                  cut.Bottom - m.Area.Top});
  }
}

}  // namespace sv
