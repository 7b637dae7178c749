// The wave-out device through the wave mapper, fed from the playback thread
// with a small ring of buffers.
#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <vector>

#include "sound/mpegdll/AudioOutput.h"

namespace sv::mpegdll {

namespace {

// Eight buffers of 50 ms: 400 ms queued keeps Wine's and Windows' mixers fed,
// while a stop or a pause takes effect within one wait.
constexpr int kBufferCount = 8;
constexpr DWORD kBufferMilliseconds = 50;
constexpr DWORD kWaitMilliseconds = 100;

class TWaveOutOutput : public IAudioOutput {
 public:
  ~TWaveOutOutput() override {
    if (FDevice) {
      waveOutReset(FDevice);
      for (auto& header : FHeaders)
        if (header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(FDevice, &header, sizeof(header));
      waveOutClose(FDevice);
    }
    if (FEvent) CloseHandle(FEvent);
  }

  bool Open(long rate, int channels) override {
    FEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!FEvent) return false;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    if (waveOutOpen(&FDevice, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(FEvent), 0, CALLBACK_EVENT) !=
        MMSYSERR_NOERROR) {
      FDevice = nullptr;
      return false;
    }
    std::size_t bytes = format.nAvgBytesPerSec * kBufferMilliseconds / 1000;
    bytes -= bytes % format.nBlockAlign;
    for (int i = 0; i < kBufferCount; ++i) {
      FBuffers[i].assign(bytes, 0);
      FHeaders[i] = WAVEHDR{};
      FHeaders[i].lpData = reinterpret_cast<LPSTR>(FBuffers[i].data());
      FHeaders[i].dwBufferLength = static_cast<DWORD>(bytes);
      if (waveOutPrepareHeader(FDevice, &FHeaders[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
      // A prepared header that was never written counts as done: free to fill.
      FHeaders[i].dwFlags |= WHDR_DONE;
    }
    return true;
  }

  bool Write(const std::uint8_t* data, std::size_t bytes, const std::atomic<bool>& stop) override {
    while (bytes > 0) {
      if (stop.load()) {
        // What is half filled belongs to the playback that stops.
        FFill = 0;
        return true;
      }
      WAVEHDR& header = FHeaders[FNext];
      if (!(header.dwFlags & WHDR_DONE)) {
        WaitForSingleObject(FEvent, kWaitMilliseconds);
        continue;
      }
      std::size_t room = FBuffers[FNext].size() - FFill;
      std::size_t take = bytes < room ? bytes : room;
      std::copy(data, data + take, FBuffers[FNext].begin() + static_cast<std::ptrdiff_t>(FFill));
      FFill += take;
      data += take;
      bytes -= take;
      if (FFill == FBuffers[FNext].size() && !Submit()) return false;
    }
    return true;
  }

  void Drain(const std::atomic<bool>& stop) override {
    if (FFill > 0) Submit();
    // Bounded by the queue's length: every submitted buffer comes back once
    // played, and the stop request breaks off at once.
    while (!stop.load()) {
      bool pending = false;
      for (auto& header : FHeaders)
        if (!(header.dwFlags & WHDR_DONE)) pending = true;
      if (!pending) return;
      WaitForSingleObject(FEvent, kWaitMilliseconds);
    }
  }

  void Reset() override {
    if (FDevice) waveOutReset(FDevice);
  }
  void Pause() override {
    if (FDevice) waveOutPause(FDevice);
  }
  void Resume() override {
    if (FDevice) waveOutRestart(FDevice);
  }

 private:
  bool Submit() {
    WAVEHDR& header = FHeaders[FNext];
    header.dwBufferLength = static_cast<DWORD>(FFill);
    header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    MMRESULT result = waveOutWrite(FDevice, &header, sizeof(WAVEHDR));
    FFill = 0;
    FNext = (FNext + 1) % kBufferCount;
    if (result != MMSYSERR_NOERROR) {
      header.dwFlags |= WHDR_DONE;
      return false;
    }
    return true;
  }

  HWAVEOUT FDevice = nullptr;
  HANDLE FEvent = nullptr;
  std::array<std::vector<std::uint8_t>, kBufferCount> FBuffers;
  std::array<WAVEHDR, kBufferCount> FHeaders{};
  int FNext = 0;
  std::size_t FFill = 0;
};

}  // namespace

std::unique_ptr<IAudioOutput> CreateWaveMapperOutput() {
  return std::make_unique<TWaveOutOutput>();
}

void ApplyThreadPriority(std::int32_t priority) {
  SetThreadPriority(GetCurrentThread(), priority);
}

}  // namespace sv::mpegdll
