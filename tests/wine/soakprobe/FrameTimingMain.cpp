// frametiming: the native side of benchprobe's decode and frame modes.
//   frametiming decode FILE.jpg RUNS
//   frametiming alloc MB RUNS
//   frametiming frame FILE.vyr INDEX AREA-W AREA-H SCREEN-W SCREEN-H RUNS
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/wine/soakprobe/FrameTiming.h"

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "alloc" && argc == 4) return sv::bench::TimeAlloc(std::atoi(argv[2]), std::atol(argv[3]));
    if (mode == "decode" && argc == 4) return sv::bench::TimeDecode(argv[2], std::atol(argv[3]));
    if (mode == "frame" && argc == 9)
      return sv::bench::TimeFrame(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                  std::atoi(argv[6]), std::atoi(argv[7]), std::atol(argv[8]));
  } catch (const std::exception& error) {
    std::printf("error=%s\n", error.what());
    return 1;
  }
  std::printf("usage: frametiming decode FILE.jpg RUNS | frame FILE.vyr INDEX W H SW SH RUNS\n");
  return 2;
}
