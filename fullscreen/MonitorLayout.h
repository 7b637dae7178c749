// Where each monitor's slide show goes on a full-screen window that covers
// every monitor of the desk.
#pragma once

#include <vector>

#include "engine/Surface.h"

namespace sv {

// A monitor as the system reports it: its whole rectangle in desktop
// coordinates (which start at the primary monitor's top left corner, so a
// monitor left of or above it has negative ones).
struct TMonitor {
  TRect Rect;
  bool Primary = false;
};

// The bounding box of the monitors, where the full-screen window goes;
// `fallback` (the primary screen) when there is no monitor with an area.
TRect VirtualScreenOf(const std::vector<TMonitor>& monitors, const TRect& fallback);

// The drawing area of each monitor in the coordinates of a window placed at
// `window` (desktop coordinates): the monitor's rectangle cut to the window and
// moved by the window's top left corner. A monitor with no area inside the
// window, and a second one with the same area (a mirrored display), get none.
// Order: the primary monitor first, then the others left to right, top to
// bottom; this is the k of "monitor k". No monitor at all gives the whole
// window as one area.
std::vector<TRect> MonitorAreas(const TRect& window, const std::vector<TMonitor>& monitors);

}  // namespace sv
