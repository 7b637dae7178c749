#include "engine/MonitorShare.h"

#include <algorithm>

namespace sv {

TPictureClaims::TPictureClaims(std::int32_t monitorCount)
    : FClaims(static_cast<std::size_t>(std::max<std::int32_t>(monitorCount, 1))) {}

std::int32_t TPictureClaims::PickAndClaim(
    std::int32_t monitor, std::int32_t keep,
    const std::function<std::int32_t(const std::vector<std::int32_t>& taken)>& pick) {
  std::lock_guard<std::mutex> lock(FMutex);
  std::vector<std::int32_t> taken;
  for (std::size_t m = 0; m < FClaims.size(); ++m)
    if (static_cast<std::int32_t>(m) != monitor)
      taken.insert(taken.end(), FClaims[m].begin(), FClaims[m].end());
  const std::int32_t picked = pick(taken);
  if (monitor >= 0 && monitor < MonitorCount()) {
    std::vector<std::int32_t>& mine = FClaims[static_cast<std::size_t>(monitor)];
    mine.clear();
    if (keep >= 0) mine.push_back(keep);
    if (picked >= 0 && picked != keep) mine.push_back(picked);
  }
  return picked;
}

void TPictureClaims::Settle(std::int32_t monitor, std::int32_t shown) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (monitor < 0 || monitor >= MonitorCount()) return;
  std::vector<std::int32_t>& mine = FClaims[static_cast<std::size_t>(monitor)];
  mine.clear();
  if (shown >= 0) mine.push_back(shown);
}

std::int32_t PickRandomPicture(std::vector<std::int32_t>& left, std::int32_t count, std::int32_t onScreen,
                               bool firstFrame, const std::vector<std::int32_t>& taken,
                               const std::function<std::int32_t(std::int32_t)>& draw) {
  if (count <= 0) return -1;
  auto refill = [&] {
    left.clear();
    for (std::int32_t i = 0; i < count; ++i) left.push_back(i);
  };
  if (left.empty()) refill();
  const bool avoidOnScreen = !firstFrame && count != 1;
  auto isTaken = [&](std::int32_t v) { return std::find(taken.begin(), taken.end(), v) != taken.end(); };
  auto best = [&](std::int32_t v) { return !(avoidOnScreen && v == onScreen) && !isTaken(v); };
  auto notTaken = [&](std::int32_t v) { return !isTaken(v); };
  auto notOnScreen = [&](std::int32_t v) { return !(avoidOnScreen && v == onScreen); };
  auto any = [](std::int32_t) { return true; };
  auto someIn = [&](const auto& ok) { return std::any_of(left.begin(), left.end(), ok); };

  std::function<bool(std::int32_t)> accept = best;
  if (!someIn(best)) {
    // What is left of this cycle is all on the other monitors: a new cycle
    // may have a picture that is not.
    if (!taken.empty()) refill();
    if (someIn(best))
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
  left.erase(left.begin() + p);
  return picture;
}

}  // namespace sv
