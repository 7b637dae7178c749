// The decoder library's nineteen entry points over one process-wide player:
// a stream decoded by libmpg123 on a playback thread of the library's own,
// played through the wave mapper or written to a PCM WAVE file.
//
// Every entry point runs on the caller's thread and leaves its result code
// for LastError; no C++ exception crosses the library's boundary. The
// playback thread shares only atomics with the callers, plus the decoder
// under FDecodeLock for the information calls.
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "sound/MpegLibrary.h"
#include "sound/mpegdll/AudioOutput.h"
#include "sound/mpegdll/ByteSource.h"
#include "sound/mpegdll/MpegDecoder.h"

#if defined(_WIN32)
#define SV_MPEG_EXPORT
#else
#define SV_MPEG_EXPORT __attribute__((visibility("default")))
#endif

namespace sv::mpegdll {

namespace {

using std::int32_t;
using std::int64_t;

// About 93 ms of 44.1 kHz stereo per decode: short enough that a stop, a
// pause or a priority change takes effect quickly.
constexpr std::size_t kChunkBytes = 16384;
constexpr auto kPauseWait = std::chrono::milliseconds(100);

// The seven values are the Win32 thread priority levels, which leave gaps: 2 and 15 pass, 3 is
// refused.
bool ValidPriority(int32_t value) {
  for (int32_t allowed : {-15, -2, -1, 0, 1, 2, 15})
    if (value == allowed) return true;
  return false;
}

// The state goes from initialised to open to playing. Play, Restart, Seek and CloseStream all join
// the playback thread before they move or free the decoder, and that order is what lets Run use
// FDecoder, FOutput, FEndSample and FEndFlag without asking whether they still exist.
class TPlayerLibrary {
 public:
  // Answers 1 for success and 0 for a refusal. A second call without Deinit in between is refused,
  // while a failed InitDecoding can be tried again.
  int32_t Init() {
    if (FInitialised) return Failed(kMpegIncorrectMode, 0);
    if (!InitDecoding()) return Failed(kMpegInternalError, 0);
    FInitialised = true;
    return Succeeded(1);
  }

  // Needs no earlier Init and may be repeated. Device, file name and priority survive it and apply
  // after the next Init.
  int32_t Deinit() {
    CloseStream();
    FOutput.reset();
    FInitialised = false;
    return Succeeded(0);
  }

  int32_t Open(const char* fileName, TMpegBool fromStream, const TStreamCallbacks& callbacks) {
    if (!FInitialised) return Failed(kMpegIncorrectMode, 0);
    // The old stream goes first, so an Open that fails leaves no stream rather than the previous
    // one.
    CloseStream();
    std::unique_ptr<IByteSource> source;
    if (fromStream != 0)
      source = OpenCallbackSource(callbacks);
    else if (fileName)
      source = OpenFileSource(fileName);
    if (!source) return Failed(kMpegStreamError, 0);
    auto decoder = std::make_unique<TMpegDecoder>(std::move(source));
    std::lock_guard<std::mutex> lock(FDecodeLock);
    FDecoder = std::move(decoder);
    // A new decoder stands at sample 0. The first Play from 0 can therefore skip the seek, which a
    // stream that can neither seek nor restart would refuse.
    FAtStart = true;
    FPosition = 0;
    return Succeeded(0);
  }

  // endMs is a position in the stream, not a duration: Play(500, 1500) at 44100 Hz runs from
  // sample 22050 to 66150, one second. Zero or less means the start, or no end limit.
  int32_t Play(int32_t startMs, int32_t endMs, std::uint8_t* endFlag) {
    if (!FDecoder) return Failed(kMpegIncorrectMode, -1);
    StopThread();
    // Run writes through FEndFlag as it ends, so the old thread has to be joined before the
    // pointer changes. A null endFlag is replaced by the library's own byte, which spares Run a
    // test.
    FEndFlag = endFlag ? endFlag : &FSpareFlag;
    std::atomic_ref<std::uint8_t>(*FEndFlag).store(0);
    int64_t start = startMs > 0 ? MsToSamples(startMs) : 0;
    if (start > 0 || !FAtStart) SeekTo(start);
    FEndSample = endMs > 0 ? MsToSamples(endMs) : 0;
    if (!EnsureOutput()) return Failed(kMpegOutputError, -1);
    StartThread(start);
    return Succeeded(0);
  }

  // Goes back to sample 0 whatever start the last Play had. The end is reported in the flag of
  // this stream's last Play, or in the spare one if there was none.
  int32_t Restart() {
    if (!FDecoder) return Failed(kMpegIncorrectMode, -1);
    StopThread();
    std::atomic_ref<std::uint8_t>(*FEndFlag).store(0);
    SeekTo(0);
    if (!EnsureOutput()) return Failed(kMpegOutputError, -1);
    StartThread(0);
    return Succeeded(0);
  }

  int32_t Pause(int32_t resume) {
    if (!FDecoder || !Running()) return Failed(kMpegIncorrectMode, -1);
    if (resume == 0) {
      FPaused = true;
      if (FOutput) FOutput->Pause();
    } else {
      {
        // Cleared under the lock, so that Run cannot test FPaused, miss the notification and then
        // sleep on. Setting it needs no lock because nothing waits for a pause to begin.
        std::lock_guard<std::mutex> lock(FPauseLock);
        FPaused = false;
      }
      FPauseWake.notify_all();
      if (FOutput) FOutput->Resume();
    }
    return Succeeded(0);
  }

  int32_t Stop() {
    if (!FDecoder) return Failed(kMpegIncorrectMode, -1);
    StopThread();
    return Succeeded(0);
  }

  int32_t SetPriority(int32_t priority) {
    if (!ValidPriority(priority)) return Failed(kMpegIncorrectMode, -1);
    FPriority = priority;
    return Succeeded(0);
  }

  // Opens nothing: the choice takes effect in EnsureOutput at the next Play or Restart. Naming the
  // same device and file again leaves an open output in use, so a further pass goes on in the same
  // file.
  int32_t SetOutputDevice(int32_t device, const char* fileName) {
    if (device == kMpegDeviceWaveMapper) {
      if (FDevice != device) FOutputChanged = true;
      FDevice = device;
      return Succeeded(0);
    }
    if (device != kMpegDevicePcmFile || !fileName || !*fileName) return Failed(kMpegOutputError, -1);
    if (FDevice != device || FOutName != fileName) FOutputChanged = true;
    FDevice = device;
    FOutName = fileName;
    return Succeeded(0);
  }

  int32_t Close() {
    if (!FDecoder) return Failed(kMpegIncorrectMode, -1);
    CloseStream();
    return Succeeded(0);
  }

  int32_t GetCurrentPos() {
    if (!FDecoder) return Failed(kMpegIncorrectMode, 0);
    // Counts what the output has accepted, which can run ahead of what is heard.
    return Succeeded(SamplesToMs(FPosition.load()));
  }

  int32_t GetLength() {
    if (!FDecoder) return Failed(kMpegIncorrectMode, 0);
    return Succeeded(FDecoder->LengthMs());
  }

  int32_t GetFrequency() {
    if (!FDecoder) return Failed(kMpegIncorrectMode, 0);
    return Succeeded(static_cast<int32_t>(FDecoder->Rate()));
  }

  int32_t GetBitrate() {
    // Run holds this lock during a decode, so the call can wait as long as one decode takes, reads
    // of the source included.
    std::lock_guard<std::mutex> lock(FDecodeLock);
    if (!FDecoder) return Failed(kMpegIncorrectMode, 0);
    return Succeeded(FDecoder->Bitrate());
  }

  int32_t GetLayer() {
    std::lock_guard<std::mutex> lock(FDecodeLock);
    if (!FDecoder) return Failed(kMpegIncorrectMode, 0);
    return Succeeded(FDecoder->Layer());
  }

  // 0 no stream, 1 open and still, 2 playing, 3 paused.
  int32_t GetPlayerMode() {
    if (!FDecoder) return Succeeded(0);
    if (!Running()) return Succeeded(1);
    return Succeeded(FPaused ? 3 : 2);
  }

  int32_t ResetPlayerMode() { return Succeeded(0); }

  // Moves the start of the next playback; refused while playing.
  int32_t Seek(int32_t positionMs) {
    if (!FDecoder || Running()) return Failed(kMpegIncorrectMode, -1);
    StopThread();
    int64_t sample = positionMs > 0 ? MsToSamples(positionMs) : 0;
    SeekTo(sample);
    FPosition = sample;
    return Succeeded(0);
  }

  int32_t LastError() { return FLastError.exchange(0); }

  // Turns an escaping exception into the call's code.
  template <typename TCall>
  int32_t Guard(TCall call, int32_t failedResult) {
    try {
      return call();
    } catch (const TMpegFailure& failure) {
      return Failed(failure.Code, failedResult);
    } catch (...) {
      return Failed(kMpegInternalError, failedResult);
    }
  }

 private:
  int32_t Succeeded(int32_t result) {
    FLastError = kMpegOk;
    return result;
  }
  int32_t Failed(int32_t code, int32_t result) {
    FLastError = code;
    return result;
  }

  // Widened before the product: 60000 ms at 44100 Hz passes through 2646000000, more than an
  // int32_t holds. Needs an open decoder.
  int64_t MsToSamples(int32_t ms) const { return static_cast<int64_t>(ms) * FDecoder->Rate() / 1000; }
  int32_t SamplesToMs(int64_t samples) const {
    int64_t ms = samples * 1000 / FDecoder->Rate();
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
  }

  void SeekTo(int64_t sample) {
    std::lock_guard<std::mutex> lock(FDecodeLock);
    FDecoder->SeekSample(sample);
    // Reached only when SeekSample did not throw, so a refused seek leaves the mark as it was.
    FAtStart = sample == 0;
  }

  bool Running() const { return FThread.joinable() && !FFinished.load(); }

  bool EnsureOutput() {
    long rate = FDecoder->Rate();
    int channels = FDecoder->Channels();
    if (FOutput && !FOutputChanged && FOutRate == rate && FOutChannels == channels) return true;
    FOutput.reset();
    FOutputChanged = false;
    FOutput = FDevice == kMpegDevicePcmFile ? CreateWaveFileOutput(FOutName) : CreateWaveMapperOutput();
    if (!FOutput || !FOutput->Open(rate, channels)) {
      // Dropping it makes the next Play try again from the beginning instead of writing to an
      // output that did not open.
      FOutput.reset();
      return false;
    }
    FOutRate = rate;
    FOutChannels = channels;
    return true;
  }

  // The previous thread must have been joined: assigning to a joinable std::thread ends the
  // process. The flags are set before the new thread exists, so Run sees no leftover stop and its
  // own FFinished cannot be overwritten.
  void StartThread(int64_t startSample) {
    FPosition = startSample;
    FStop = false;
    FPaused = false;
    FFinished = false;
    FAtStart = false;
    FThread = std::thread([this] { Run(); });
  }

  // Bounded: the playback thread looks at FStop between decodes and in every
  // wait of the output.
  void StopThread() {
    if (!FThread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(FPauseLock);
      FStop = true;
      FPaused = false;
    }
    FPauseWake.notify_all();
    if (FOutput) FOutput->Reset();
    // Run sets the end flag before it returns, so the flag is set once this join is through.
    FThread.join();
    FStop = false;
  }

  // Joins first, since Run uses the flag, the output and the decoder released below. Works with no
  // stream open as well.
  void CloseStream() {
    StopThread();
    // The closed stream's flag is the caller's no longer: a Restart of the
    // next stream before its own Play must not write into it.
    FEndFlag = &FSpareFlag;
    // The output closes with the stream, so a PCM file is complete once Close returns.
    FOutput.reset();
    std::lock_guard<std::mutex> lock(FDecodeLock);
    FDecoder.reset();
  }

  // One round decodes one chunk and hands it on. A stop, the end position, the stream's end, a
  // decode error and a refused write all leave the loop for the same closing lines, so the end
  // flag is set in each of these cases.
  void Run() {
    // Not a valid priority, so the first round applies the current one.
    int32_t applied = INT32_MIN;
    std::vector<std::uint8_t> buffer(kChunkBytes);
    const int64_t frameBytes = FDecoder->FrameBytes();
    while (!FStop) {
      int32_t priority = FPriority.load();
      if (priority != applied) {
        ApplyThreadPriority(priority);
        applied = priority;
      }
      if (FPaused) {
        std::unique_lock<std::mutex> lock(FPauseLock);
        FPauseWake.wait_for(lock, kPauseWait, [this] { return !FPaused || FStop; });
        continue;
      }
      std::size_t want = buffer.size();
      if (FEndSample > 0) {
        int64_t left = FEndSample - FPosition.load();
        if (left <= 0) break;
        // Cuts the last chunk to the end position. For one second of 44.1 kHz stereo, full chunks
        // of 4096 samples leave 3140 after the tenth, so the eleventh asks for 12560 bytes.
        if (left * frameBytes < static_cast<int64_t>(want))
          want = static_cast<std::size_t>(left * frameBytes);
      }
      std::size_t got = 0;
      try {
        // Held for the decode and not for the write, so that information calls do not wait while
        // the output is blocked.
        std::lock_guard<std::mutex> lock(FDecodeLock);
        got = FDecoder->Decode(buffer.data(), want);
      } catch (...) {
        // A stream that breaks off ends its playback where it breaks.
        break;
      }
      if (got == 0) break;
      if (!FOutput->Write(buffer.data(), got, FStop)) break;
      FPosition += static_cast<int64_t>(got) / frameBytes;
    }
    if (!FStop) FOutput->Drain(FStop);
    // Set before the flag, so a caller that sees the flag finds Running false and may Seek at
    // once.
    FFinished = true;
    std::atomic_ref<std::uint8_t>(*FEndFlag).store(1);
  }

  bool FInitialised = false;
  std::unique_ptr<TMpegDecoder> FDecoder;
  std::mutex FDecodeLock;
  bool FAtStart = true;
  int64_t FEndSample = 0;

  int32_t FDevice = kMpegDeviceWaveMapper;
  std::string FOutName;
  bool FOutputChanged = false;
  std::unique_ptr<IAudioOutput> FOutput;
  long FOutRate = 0;
  int FOutChannels = 0;

  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FPaused{false};
  std::atomic<bool> FFinished{true};
  std::mutex FPauseLock;
  std::condition_variable FPauseWake;
  std::atomic<int32_t> FPriority{0};
  std::atomic<int64_t> FPosition{0};
  // Not null. A caller's byte must stay valid until the playback has ended or been stopped,
  // because Run writes to it.
  std::uint8_t* FEndFlag = &FSpareFlag;
  std::uint8_t FSpareFlag = 0;

  std::atomic<int32_t> FLastError{kMpegOk};
};

// Made once and never destroyed: a library unloaded at process exit must not
// run a destructor over a playback thread that may still exist.
TPlayerLibrary& Library() {
  static TPlayerLibrary* library = new TPlayerLibrary;
  return *library;
}

}  // namespace

}  // namespace sv::mpegdll

using std::int32_t;
using sv::TMpegBool;
using sv::TStreamCloseProc;
using sv::TStreamOpenProc;
using sv::TStreamReadProc;
using sv::TStreamRestartProc;
using sv::TStreamSeekProc;
using sv::TStreamSizeProc;
using sv::mpegdll::Library;

extern "C" {

SV_MPEG_EXPORT int32_t SV_MPEG_CALL init() {
  return Library().Guard([] { return Library().Init(); }, 0);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL deinit() {
  return Library().Guard([] { return Library().Deinit(); }, 0);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL Open(const char* fileName, TMpegBool fromStream, TStreamOpenProc open,
                                         TStreamCloseProc close, TStreamRestartProc restart,
                                         TStreamReadProc read, TStreamSeekProc seek, TStreamSizeProc size,
                                         void* user) {
  // Filled by position, so this order must be that of the struct's members.
  sv::mpegdll::TStreamCallbacks callbacks{open, close, restart, read, seek, size, user};
  return Library().Guard([&] { return Library().Open(fileName, fromStream, callbacks); }, -1);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL Pause(int32_t resume) {
  return Library().Guard([&] { return Library().Pause(resume); }, -1);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL Restart() {
  return Library().Guard([] { return Library().Restart(); }, -1);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL Stop() {
  return Library().Guard([] { return Library().Stop(); }, -1);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL SetPriority(int32_t priority) {
  return Library().Guard([&] { return Library().SetPriority(priority); }, -1);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL SetOutputDevice(int32_t device, const char* fileName) {
  return Library().Guard([&] { return Library().SetOutputDevice(device, fileName); }, -1);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL Play(int32_t startMs, int32_t endMs, std::uint8_t* endFlag) {
  return Library().Guard([&] { return Library().Play(startMs, endMs, endFlag); }, -1);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL Close() {
  return Library().Guard([] { return Library().Close(); }, -1);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL GetFrequency() {
  return Library().Guard([] { return Library().GetFrequency(); }, 0);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL GetBitrate() {
  return Library().Guard([] { return Library().GetBitrate(); }, 0);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL GetLayer() {
  return Library().Guard([] { return Library().GetLayer(); }, 0);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL GetPlayerMode() {
  return Library().Guard([] { return Library().GetPlayerMode(); }, 0);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL GetCurrentPos() {
  return Library().Guard([] { return Library().GetCurrentPos(); }, 0);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL GetLength() {
  return Library().Guard([] { return Library().GetLength(); }, 0);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL ResetPlayerMode() {
  return Library().Guard([] { return Library().ResetPlayerMode(); }, 0);
}
SV_MPEG_EXPORT int32_t SV_MPEG_CALL Seek(int32_t positionMs) {
  return Library().Guard([&] { return Library().Seek(positionMs); }, -1);
}
// Goes without Guard, as it only swaps an atomic. Passing through Succeeded would wipe the very
// code that is asked for.
SV_MPEG_EXPORT int32_t SV_MPEG_CALL LastError() {
  return Library().LastError();
}

}  // extern "C"
