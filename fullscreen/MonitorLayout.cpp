/*
 * Works out the box that encloses the monitors and the separate drawing area of each one inside a
 * window. Both functions skip rectangles without a positive width and height, and neither keeps
 * state. MonitorAreas cuts to whatever window it is given, so that window need not equal the box
 * from VirtualScreenOf.
 */
#include "fullscreen/MonitorLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace sv {

namespace {

bool HasArea(const TRect& r) {
  return r.Right > r.Left && r.Bottom > r.Top;
}

// to - from in 64 bits: the rectangles come from the system and may be extreme.
std::int32_t Shift(std::int32_t value, std::int32_t by) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(value) - by,
                                                            std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TRect VirtualScreenOf(const std::vector<TMonitor>& monitors, const TRect& fallback) {
  bool any = false;
  TRect box{};
  for (const TMonitor& m : monitors) {
    if (!HasArea(m.Rect)) continue;
    // The first usable monitor seeds the box; merging into the zeroed one would drag a desk
    // starting at (100, 100) back to (0, 0).
    if (!any) {
      box = m.Rect;
      any = true;
      continue;
    }
    box.Left = std::min(box.Left, m.Rect.Left);
    box.Top = std::min(box.Top, m.Rect.Top);
    box.Right = std::max(box.Right, m.Rect.Right);
    box.Bottom = std::max(box.Bottom, m.Rect.Bottom);
  }
  return any ? box : fallback;
}

std::vector<TRect> MonitorAreas(const TRect& window, const std::vector<TMonitor>& monitors) {
  std::vector<TMonitor> ordered = monitors;
  std::stable_sort(ordered.begin(), ordered.end(), [](const TMonitor& a, const TMonitor& b) {
    if (a.Primary != b.Primary) return a.Primary;
    if (a.Rect.Left != b.Rect.Left) return a.Rect.Left < b.Rect.Left;
    return a.Rect.Top < b.Rect.Top;
  });
  std::vector<TRect> areas;
  for (const TMonitor& m : ordered) {
    // Still in desktop coordinates. A monitor beside the window gets Right <= Left here and is
    // dropped. With window.Left -800, a cut of 0..1024 becomes 800..1824.
    const TRect cut{std::max(m.Rect.Left, window.Left), std::max(m.Rect.Top, window.Top),
                    std::min(m.Rect.Right, window.Right), std::min(m.Rect.Bottom, window.Bottom)};
    if (!HasArea(cut)) continue;
    const TRect area{Shift(cut.Left, window.Left), Shift(cut.Top, window.Top), Shift(cut.Right, window.Left),
                     Shift(cut.Bottom, window.Top)};
    // The primary is sorted first, so its entry is the one kept among equals.
    const bool known = std::any_of(areas.begin(), areas.end(), [&area](const TRect& a) {
      return a.Left == area.Left && a.Top == area.Top && a.Right == area.Right && a.Bottom == area.Bottom;
    });
    if (!known) areas.push_back(area);
  }
  // Also reached when no monitor overlaps the window; an empty window yields an empty list.
  if (areas.empty() && HasArea(window))
    areas.push_back(TRect{0, 0, Shift(window.Right, window.Left), Shift(window.Bottom, window.Top)});
  return areas;
}

}  // namespace sv
