// Timings of the engine's picture work that run the same natively and inside
// Wine, so that the two can be compared on one machine: benchprobe.exe (the
// Windows builds) and frametiming (built natively by scripts/bench.sh).
#pragma once

#include <string>

namespace sv::bench {

// DecodeJpeg of the file at full size, RUNS times after one warm-up run, into
// one picture bitmap kept from run to run as the saver thread keeps its own.
// Prints "decode runs=N median_ms=X min_ms=Y".
int TimeDecode(const std::string& path, long runs);

// One frame's preparation as the saver thread does it (entry and payload read
// from the data file, decoded, composed onto a frame of the area's size, the
// frame and picture bitmaps and the payload buffer kept from run to run),
// "Original" mode, screen SW x SH. Prints "frame runs=N median_ms=X min_ms=Y".
int TimeFrame(const std::string& path, int index, int areaWidth, int areaHeight, int screenWidth,
              int screenHeight, long runs);

// A fresh zero-filled buffer of MB mebibytes, written once and freed, as a
// picture bitmap is per frame. Prints "alloc runs=N median_ms=X min_ms=Y".
int TimeAlloc(int megabytes, long runs);

}  // namespace sv::bench
