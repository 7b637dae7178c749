// Whole frames over a fuzzed data file: the saver thread's constructor reads
// the settings and the count, then each DrawFrame picks a picture, reads its
// entry and payload, decodes, composes and brings it onto a memory surface
// through the next effect. Sleeps return at once, so a frame costs only its
// work. A frame may fail (the surface then keeps its picture); it must never
// crash, touch memory it does not own, or copy outside the drawing area.
#include <cstdint>
#include <memory>
#include <string>

#include "datafile/DataFile.h"
#include "engine/MemorySurface.h"
#include "engine/SaverThread.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/ManualClock.h"

namespace {

// Enough frames for the first picture, two effects and a second round of the
// picture order on a two-picture file.
constexpr int kFramesPerInput = 4;

// Sizes small enough to keep an input fast: a full screen of 160x120 (no
// step-table width, so the derived steps run) and the 152x112 preview.
struct TArea {
  sv::TSize Screen;
  sv::TRect Rect;
};
constexpr TArea kAreas[] = {
    {{160, 120}, {0, 0, 160, 120}},
    {{1024, 768}, {0, 0, 152, 112}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = sv::fuzz::Scratch().Write("frame.vyr", data, size);
  const TArea& area = kAreas[size % 2];
  sv::TMemorySurface surface(area.Rect.Right, area.Rect.Bottom, 0x00ABCDEF);
  surface.SetRecording(true);
  sv::test::TManualClock clock(12 * 3600 * 1000);  // noon
  std::unique_ptr<sv::TSaverThread> thread;
  try {
    thread = sv::TSaverThread::CreateUnstarted(path, &surface, area.Rect, area.Screen, &clock);
  } catch (const sv::EStreamError&) {
    return 0;  // the constructor may refuse a file it cannot read
  }
  for (int frame = 0; frame < kFramesPerInput; ++frame) {
    thread->RunFrame();
    for (const sv::TCopy& copy : surface.Copies()) {
      if (copy.DstX < area.Rect.Left || copy.DstY < area.Rect.Top || copy.Width < 0 || copy.Height < 0 ||
          copy.DstX + copy.Width > area.Rect.Right || copy.DstY + copy.Height > area.Rect.Bottom)
        __builtin_trap();
    }
    surface.ClearCopies();
  }
  if (thread->FramesShown() + thread->FramesFailed() > kFramesPerInput) __builtin_trap();
  return 0;
}
