// Where decoded PCM goes: the wave-out device through the wave mapper, or a
// PCM WAVE file. Used by the playback thread only, except Pause and Resume.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace sv::mpegdll {

class IAudioOutput {
 public:
  virtual ~IAudioOutput() = default;
  // 16-bit signed samples; false when the device or file refuses.
  virtual bool Open(long rate, int channels) = 0;
  // Hands over bytes (whole sample frames); blocks while the device's queue is
  // full, returning early once stop is set. False on a device failure.
  virtual bool Write(const std::uint8_t* data, std::size_t bytes, const std::atomic<bool>& stop) = 0;
  // Waits until everything written has been played, or stop is set.
  virtual void Drain(const std::atomic<bool>& stop) = 0;
  // Drops what is queued and not yet played; called from any thread.
  virtual void Reset() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

// A PCM WAVE file, created at Open; its header's sizes are right after each
// Drain and when the output is destroyed.
std::unique_ptr<IAudioOutput> CreateWaveFileOutput(const std::string& path);

// The wave-out device chosen by the wave mapper; nullptr where there is none.
std::unique_ptr<IAudioOutput> CreateWaveMapperOutput();

// Thread priority of the calling thread, from the platform's values -15 to 15.
void ApplyThreadPriority(std::int32_t priority);

}  // namespace sv::mpegdll
