// What the saver threads of one desk with several monitors share: which
// picture each monitor shows, so that no two show the same one at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sv {

// The pictures on the monitors of one desk. A monitor's thread claims the
// picture it prepares as coming, and before it brings it in makes sure that no
// other monitor has put it on its screen meanwhile; the picture it replaces
// stays claimed until the new one is in place. Thread-safe.
class TPictureClaims {
 public:
  explicit TPictureClaims(std::int32_t monitorCount);

  std::int32_t MonitorCount() const { return static_cast<std::int32_t>(FClaims.size()); }

  // Runs pick(taken, coming) under the lock, with `taken` the pictures on the
  // other monitors' screens and `coming` those they have prepared, and claims
  // its result as coming for `monitor`. Returns the result.
  std::int32_t PickAndClaim(std::int32_t monitor,
                            const std::function<std::int32_t(const std::vector<std::int32_t>& taken,
                                                             const std::vector<std::int32_t>& coming)>& pick);
  // Before `monitor` brings `picture` in: false when another monitor shows it
  // now (the caller prepares another); otherwise it counts as on this
  // monitor's screen from now on, besides what is there already.
  bool BeginShowing(std::int32_t monitor, std::int32_t picture);
  // What `monitor` shows from now on (-1: nothing); drops its other claims.
  void Settle(std::int32_t monitor, std::int32_t shown);

 private:
  struct TMonitorClaims {
    std::vector<std::int32_t> Screen;
    std::int32_t Coming = -1;
  };
  std::mutex FMutex;
  std::vector<TMonitorClaims> FClaims;
};

// Where one saver thread stands among the monitors of its desk. The default
// is a desk of one monitor.
struct TMonitorShare {
  // 0 is the primary monitor. In directory order monitor k starts with picture
  // k (modulo the count); in random order its generator is seeded apart.
  std::int32_t Monitor = 0;
  // nullptr on a desk of one monitor.
  std::shared_ptr<TPictureClaims> Claims;
};

// The random order's pick of the next picture. `left` holds the pictures still
// to come in this monitor's cycle and is refilled with 0 .. count - 1 when it is
// empty; `onScreen` is the picture of the previous frame (not avoided on the
// first frame, nor when count is 1); `taken` are the pictures on the other
// monitors. draw(n) gives a position 0 .. n - 1 and is called again until a
// position is acceptable. Preference, from the first rule that some entry
// meets: neither on screen nor taken; then, after starting a new cycle, the
// same; then not taken; then not on screen; then any. With `taken` empty this
// is the single-monitor rule: draw, and draw again while the picture is the one
// on screen. `coming` (what the other monitors have prepared) is avoided as
// well where that leaves a choice, before anything else gives way. Returns the
// picture, removed from `left`, or -1 when count <= 0.
std::int32_t PickRandomPicture(std::vector<std::int32_t>& left, std::int32_t count, std::int32_t onScreen,
                               bool firstFrame, const std::vector<std::int32_t>& taken,
                               const std::function<std::int32_t(std::int32_t)>& draw,
                               const std::vector<std::int32_t>& coming = {});

}  // namespace sv
