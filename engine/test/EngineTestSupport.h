// Test support for the engine: a fake clock, and data files built from the
// generated pictures of tests/support. Native tests only.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFilePack.h"
#include "engine/Clock.h"
#include "tests/support/PictureFiles.h"

namespace sv::test {

// Every real-time wait of a test ends after this long at the latest.
inline constexpr std::int64_t kTestWaitMs = 20000;

// Virtual time: sleeps return at once and move the time on.
class TFakeClock : public IClock {
 public:
  std::int64_t NowMs() override {
    std::lock_guard<std::mutex> lock(FMutex);
    return FNowUs / 1000;
  }
  std::int64_t TimeOfDayMs() override {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FTimeOfDayReads;
    return (FTimeOfDayBaseMs + FNowUs / 1000 + FTimeOfDayCalls++ * FTimeOfDayStepMs) % 86400000;
  }
  bool Sleep(std::int64_t ms, TStopSignal& stop) override {
    if (stop.Requested()) return false;
    std::lock_guard<std::mutex> lock(FMutex);
    FSleeps.push_back(ms);
    if (ms > 0) FNowUs += ms * 1000;
    return true;
  }

  std::vector<std::int64_t> Sleeps() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FSleeps;
  }
  void ClearSleeps() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSleeps.clear();
  }
  std::int64_t TimeOfDayReads() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FTimeOfDayReads;
  }
  std::int64_t NowUs() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FNowUs;
  }
  void SetTimeOfDay(std::int64_t baseMs, std::int64_t stepPerCallMs) {
    std::lock_guard<std::mutex> lock(FMutex);
    FTimeOfDayBaseMs = baseMs;
    FTimeOfDayStepMs = stepPerCallMs;
  }

 private:
  std::mutex FMutex;
  std::int64_t FNowUs = 0;
  std::int64_t FTimeOfDayBaseMs = 0;
  std::int64_t FTimeOfDayStepMs = 0;
  std::int64_t FTimeOfDayCalls = 0;
  std::int64_t FTimeOfDayReads = 0;
  std::vector<std::int64_t> FSleeps;
};

// A data file in `path` with the given pictures, after `settings`.
inline void WriteDataFile(const std::string& path, const SaverSettings& settings,
                          const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& pictures) {
  TDataFilePack pack;
  pack.Settings = settings;
  for (const auto& [name, payload] : pictures) pack.Pictures.push_back({name, payload});
  pack.WriteTo(path);
}

// Settings with every effect off, directory order, "Original", interval 0.
inline SaverSettings PlainSettings() {
  SaverSettings s = DefaultSettings();
  s.EffectFlags.fill(0);
  s.IntervalSeconds = 0;
  s.SequenceMode = 1;
  s.ImageSizeMode = 1;
  s.BackgroundColor = 0;
  return s;
}

}  // namespace sv::test
