// Builds without a wave-out device (the native test builds): output goes to
// PCM files only, and thread priorities stay as the system gives them.
#include "sound/mpegdll/AudioOutput.h"

namespace sv::mpegdll {

std::unique_ptr<IAudioOutput> CreateWaveMapperOutput() {
  return nullptr;
}

void ApplyThreadPriority(std::int32_t) {}

}  // namespace sv::mpegdll
