// Test support for the engine: a fake clock, and data files built from the
// generated pictures of tests/support. Native tests only.
#pragma once

#include <chrono>
#include <condition_variable>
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

// Virtual time. Sleeps return at once and move the time on, rounded up to the
// next multiple of TickUs when that is set (Windows' 15.625 ms timer tick);
// a sleep of BlockAtOrAboveMs or more instead blocks, in real time, until the
// stop request (or kTestWaitMs), so that a thread can be caught in its interval.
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
    std::int64_t block;
    bool gated = false;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FSleeps.push_back(ms);
      block = FBlockAtOrAboveMs;
      if (FGateAtOrAboveMs > 0 && ms >= FGateAtOrAboveMs && !FGateUsed) {
        FGateUsed = true;
        gated = true;
      }
      if (ms > 0 && !(block > 0 && ms >= block)) {
        std::int64_t target = FNowUs + ms * 1000;
        if (FTickUs > 0) target = (target + FTickUs - 1) / FTickUs * FTickUs;
        FNowUs = target;
      }
    }
    if (gated) {
      std::unique_lock<std::mutex> lock(FMutex);
      ++FBlocked;
      FBlockedChanged.notify_all();
      // The stop request has a condition of its own: look at it every millisecond.
      for (std::int64_t waited = 0; waited < kTestWaitMs && !FGateOpen && !stop.Requested(); ++waited)
        FBlockedChanged.wait_for(lock, std::chrono::milliseconds(1));
      return !stop.Requested();
    }
    if (block > 0 && ms >= block) {
      {
        std::lock_guard<std::mutex> lock(FMutex);
        ++FBlocked;
      }
      FBlockedChanged.notify_all();
      stop.WaitFor(kTestWaitMs);
      return !stop.Requested();
    }
    return true;
  }

  // Waits (bounded) until `count` sleeps have blocked; false on time-out.
  bool WaitBlocked(int count) {
    std::unique_lock<std::mutex> lock(FMutex);
    return FBlockedChanged.wait_for(lock, std::chrono::milliseconds(kTestWaitMs),
                                    [&] { return FBlocked >= count; });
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
  // Time that passes without a sleep, as during a slow copy.
  void AdvanceUs(std::int64_t us) {
    std::lock_guard<std::mutex> lock(FMutex);
    FNowUs += us;
  }
  void SetTick(std::int64_t tickUs) {
    std::lock_guard<std::mutex> lock(FMutex);
    FTickUs = tickUs;
  }
  void SetBlockAtOrAbove(std::int64_t ms) {
    std::lock_guard<std::mutex> lock(FMutex);
    FBlockAtOrAboveMs = ms;
  }
  // The first sleep of `ms` or more waits (bounded) for OpenGate, then counts
  // as slept; later ones do not wait.
  void SetGateAtOrAbove(std::int64_t ms) {
    std::lock_guard<std::mutex> lock(FMutex);
    FGateAtOrAboveMs = ms;
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FGateOpen = true;
    }
    FBlockedChanged.notify_all();
  }
  void SetTimeOfDay(std::int64_t baseMs, std::int64_t stepPerCallMs) {
    std::lock_guard<std::mutex> lock(FMutex);
    FTimeOfDayBaseMs = baseMs;
    FTimeOfDayStepMs = stepPerCallMs;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FBlockedChanged;
  std::int64_t FNowUs = 0;
  std::int64_t FTickUs = 0;
  std::int64_t FBlockAtOrAboveMs = 0;
  std::int64_t FTimeOfDayBaseMs = 0;
  std::int64_t FTimeOfDayStepMs = 0;
  std::int64_t FTimeOfDayCalls = 0;
  std::int64_t FTimeOfDayReads = 0;
  std::int64_t FGateAtOrAboveMs = 0;
  bool FGateUsed = false;
  bool FGateOpen = false;
  int FBlocked = 0;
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
