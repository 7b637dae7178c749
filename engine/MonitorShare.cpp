/*
 * Keeps the monitors of one desk from showing the same picture at once. A claim moves through
 * three calls: PickAndClaim records a picture as coming, BeginShowing adds it to the monitor's
 * screen list, and Settle reduces that list to what is finally shown. All three work on the same
 * claims under one mutex. PickRandomPicture holds no lock and touches no claims; it works on the
 * caller's own list and on taken and coming lists like those PickAndClaim builds.
 */
#include "engine/MonitorShare.h"

#include <algorithm>

namespace sv {

// A count of zero or less still gives one slot.
TPictureClaims::TPictureClaims(std::int32_t monitorCount)
    : FClaims(static_cast<std::size_t>(std::max<std::int32_t>(monitorCount, 1))) {}

// The callback runs while the mutex is held, and the mutex is not recursive, so pick must not call
// back into this object's locking methods. A monitor out of range gets every monitor's claims in
// the lists and its result back, but nothing is recorded.
std::int32_t TPictureClaims::PickAndClaim(
    std::int32_t monitor, const std::function<std::int32_t(const std::vector<std::int32_t>& taken,
                                                           const std::vector<std::int32_t>& coming)>& pick) {
  std::lock_guard<std::mutex> lock(FMutex);
  std::vector<std::int32_t> taken, coming;
  for (std::size_t m = 0; m < FClaims.size(); ++m) {
    if (static_cast<std::int32_t>(m) == monitor) continue;
    taken.insert(taken.end(), FClaims[m].Screen.begin(), FClaims[m].Screen.end());
    if (FClaims[m].Coming >= 0) coming.push_back(FClaims[m].Coming);
  }
  const std::int32_t picked = pick(taken, coming);
  if (monitor >= 0 && monitor < MonitorCount()) FClaims[static_cast<std::size_t>(monitor)].Coming = picked;
  return picked;
}

bool TPictureClaims::BeginShowing(std::int32_t monitor, std::int32_t picture) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (monitor < 0 || monitor >= MonitorCount()) return true;
  // Only screen lists can refuse a picture; two monitors may have the same one coming. Testing and
  // adding under one lock lets just the first of them through.
  for (std::size_t m = 0; m < FClaims.size(); ++m) {
    if (static_cast<std::int32_t>(m) == monitor) continue;
    const std::vector<std::int32_t>& screen = FClaims[m].Screen;
    if (std::find(screen.begin(), screen.end(), picture) != screen.end()) return false;
  }
  TMonitorClaims& mine = FClaims[static_cast<std::size_t>(monitor)];
  mine.Screen.push_back(picture);
  mine.Coming = -1;
  return true;
}

void TPictureClaims::Settle(std::int32_t monitor, std::int32_t shown) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (monitor < 0 || monitor >= MonitorCount()) return;
  TMonitorClaims& mine = FClaims[static_cast<std::size_t>(monitor)];
  mine.Screen.clear();
  if (shown >= 0) mine.Screen.push_back(shown);
  mine.Coming = -1;
}

std::int32_t PickRandomPicture(std::vector<std::int32_t>& left, std::int32_t count, std::int32_t onScreen,
                               bool firstFrame, const std::vector<std::int32_t>& taken,
                               const std::function<std::int32_t(std::int32_t)>& draw,
                               const std::vector<std::int32_t>& coming) {
  if (count <= 0) return -1;
  auto refill = [&] {
    left.clear();
    for (std::int32_t i = 0; i < count; ++i) left.push_back(i);
  };
  if (left.empty()) refill();
  const bool avoidOnScreen = !firstFrame && count != 1;
  auto isTaken = [&](std::int32_t v) { return std::find(taken.begin(), taken.end(), v) != taken.end(); };
  auto isComing = [&](std::int32_t v) { return std::find(coming.begin(), coming.end(), v) != coming.end(); };
  auto fresh = [&](std::int32_t v) {
    return !(avoidOnScreen && v == onScreen) && !isTaken(v) && !isComing(v);
  };
  auto best = [&](std::int32_t v) { return !(avoidOnScreen && v == onScreen) && !isTaken(v); };
  auto notTaken = [&](std::int32_t v) { return !isTaken(v); };
  auto notOnScreen = [&](std::int32_t v) { return !(avoidOnScreen && v == onScreen); };
  auto any = [](std::int32_t) { return true; };
  auto someIn = [&](const auto& ok) { return std::any_of(left.begin(), left.end(), ok); };

  std::function<bool(std::int32_t)> accept = fresh;
  // For example, with count 3, left {2}, picture 0 on screen and 2 taken, nothing is fresh. The
  // refill gives {0, 1, 2}, 1 is accepted, and {0, 2} remains for later calls.
  if (!someIn(fresh)) {
    // What is left of this cycle is all on the other monitors: a new cycle
    // may have a picture that is not.
    if (!taken.empty() || !coming.empty()) refill();
    if (someIn(fresh))
      accept = fresh;
    else if (someIn(best))
      accept = best;
    else if (someIn(notTaken))
      accept = notTaken;
    else if (someIn(notOnScreen))
      accept = notOnScreen;
    else
      accept = any;
  }
  const std::int32_t size = static_cast<std::int32_t>(left.size());
  std::int32_t p = draw(size);
  // Some entry is acceptable and draw covers every position over its period,
  // so this ends; the excluded entries are at most the monitors' pictures.
  while (!accept(left[static_cast<std::size_t>(p)])) p = draw(size);
  const std::int32_t picture = left[static_cast<std::size_t>(p)];
  // Rejected draws stay in the list; only the accepted picture leaves it, so it cannot come again
  // before a refill.
  left.erase(left.begin() + p);
  return picture;
}

}  // namespace sv
