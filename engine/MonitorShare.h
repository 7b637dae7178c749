// What the saver threads of one desk with several monitors share: which
// picture each monitor shows, so that no two show the same one at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sv {

// The pictures on the monitors of one desk. Each monitor's thread claims the
// picture it brings in before it reads it and keeps the one it replaces
// claimed until the new one is in place. Thread-safe.
class TPictureClaims {
 public:
  explicit TPictureClaims(std::int32_t monitorCount);

  std::int32_t MonitorCount() const { return static_cast<std::int32_t>(FClaims.size()); }

  // Runs pick(taken) under the lock, with `taken` the pictures claimed by the
  // other monitors, and claims its result (besides `keep`, the picture still on
  // this monitor, -1 for none) for `monitor`. Returns the result.
  std::int32_t PickAndClaim(std::int32_t monitor, std::int32_t keep,
                            const std::function<std::int32_t(const std::vector<std::int32_t>& taken)>& pick);
  // What `monitor` shows from now on (-1: nothing); drops its other claims.
  void Settle(std::int32_t monitor, std::int32_t shown);

 private:
  std::mutex FMutex;
  std::vector<std::vector<std::int32_t>> FClaims;  // per monitor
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
// on screen. Returns the picture, removed from `left`, or -1 when count <= 0.
std::int32_t PickRandomPicture(std::vector<std::int32_t>& left, std::int32_t count, std::int32_t onScreen,
                               bool firstFrame, const std::vector<std::int32_t>& taken,
                               const std::function<std::int32_t(std::int32_t)>& draw);

}  // namespace sv
