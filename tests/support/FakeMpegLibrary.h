// Test doubles for TMPEGPlayer: a scripted decoder library behind the
// nineteen entry points, a loader that hands it out, and timers that fire
// only when a test says so.
#pragma once

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Library.h"
#include "platform/Timer.h"
#include "sound/MpegLibrary.h"

namespace sv::testing {

// One library per process, as with the real one; Reset() before each test.
struct TFakeLibraryState {
  std::vector<std::string> Calls;                  // entry point names, in call order
  std::map<std::string, std::int32_t> ErrorAfter;  // LastError code each call leaves
  std::int32_t PendingError = 0;
  std::int32_t InitResult = 1;
  std::int32_t PlayResult = 0;
  std::int32_t Position = 0;
  std::int32_t Length = 0;
  std::int32_t Priority = 0;
  std::int32_t Device = -1;
  std::string DeviceName;
  std::string OpenedName;
  TMpegBool OpenedFromStream = 0;
  void* OpenUser = nullptr;
  TStreamOpenProc OpenProc = nullptr;
  TStreamCloseProc CloseProc = nullptr;
  TStreamRestartProc RestartProc = nullptr;
  TStreamReadProc ReadProc = nullptr;
  TStreamSeekProc SeekProc = nullptr;
  TStreamSizeProc SizeProc = nullptr;
  std::int32_t PlayStart = -1;
  std::int32_t PlayEnd = -1;
  std::int32_t PauseArgument = -1;
  std::uint8_t* EndFlag = nullptr;

  void Reset() { *this = TFakeLibraryState{}; }
  int Count(const std::string& name) const;
  // What the playback thread does at the end of the track.
  void SignalEnd() const { std::atomic_ref<std::uint8_t>(*EndFlag).store(1); }
};

TFakeLibraryState& FakeLibrary();

// The entry points that a library exports.
const std::vector<std::string>& EntryPointNames();

class TFakeLibrary : public ILibrary {
 public:
  TFakeLibrary(std::set<std::string> missing, int& released)
      : FMissing(std::move(missing)), FReleased(released) {}
  ~TFakeLibrary() override { ++FReleased; }
  void* Symbol(const std::string& name) override;

 private:
  std::set<std::string> FMissing;
  int& FReleased;
};

class TFakeLoader : public ILibraryLoader {
 public:
  std::unique_ptr<ILibrary> Load(const std::string& path) override {
    Paths.push_back(path);
    if (Fail) return nullptr;
    ++Loaded;
    return std::make_unique<TFakeLibrary>(Missing, Released);
  }
  bool Fail = false;
  std::set<std::string> Missing;
  std::vector<std::string> Paths;
  int Loaded = 0;
  int Released = 0;
};

class TFakeTimer : public ITimer {
 public:
  void SetOnTimer(std::function<void()> handler) override { FHandler = std::move(handler); }
  void SetInterval(std::uint32_t milliseconds) override { FInterval = milliseconds; }
  std::uint32_t Interval() const override { return FInterval; }
  void SetEnabled(bool enabled) override {
    FEnabled = enabled;
    if (enabled) ++EnableCount;
  }
  bool Enabled() const override { return FEnabled; }
  // One elapsed interval; does what the platform would do.
  void Fire() {
    if (FEnabled && FInterval != 0 && FHandler) FHandler();
  }
  int EnableCount = 0;

 private:
  std::function<void()> FHandler;
  std::uint32_t FInterval = 0;
  bool FEnabled = false;
};

class TFakeTimerFactory : public ITimerFactory {
 public:
  std::unique_ptr<ITimer> CreateTimer() override {
    auto timer = std::make_unique<TFakeTimer>();
    Last = timer.get();
    ++Created;
    return timer;
  }
  TFakeTimer* Last = nullptr;
  int Created = 0;
};

}  // namespace sv::testing
