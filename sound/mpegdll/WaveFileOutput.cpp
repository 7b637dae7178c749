/*
 * Writes 16-bit PCM to a WAV file. Open puts down a header for zero data bytes, Write appends
 * samples and counts them in FDataBytes, and Drain and the destructor rewrite the header with the
 * count so far. Open must succeed before Write or Drain, since both use the file it opens.
 */
#include <cstdio>
#include <vector>

#include "engine/ByteWriter.h"
#include "sound/mpegdll/AudioOutput.h"
#include "sound/mpegdll/ByteSource.h"

namespace sv::mpegdll {

namespace {

constexpr std::uint32_t kHeaderBytes = 44;

class TWaveFileOutput : public IAudioOutput {
 public:
  explicit TWaveFileOutput(std::string path) : FPath(std::move(path)) {}
  ~TWaveFileOutput() override {
    if (!FFile) return;
    WriteHeader();
    std::fclose(FFile);
  }

  bool Open(long rate, int channels) override {
    FFile = OpenAnsiName(FPath, "wb");
    if (!FFile) return false;
    FRate = static_cast<std::uint32_t>(rate);
    FChannels = static_cast<std::uint16_t>(channels);
    // Reserves the first 44 bytes, so that samples start right behind the header.
    return WriteHeader();
  }

  bool Write(const std::uint8_t* data, std::size_t bytes, const std::atomic<bool>&) override {
    // Kept below 2 GiB, so that every file offset fits the C library's long.
    if (FDataBytes + bytes > 0x7FFFFFFFull - kHeaderBytes) return false;
    if (std::fwrite(data, 1, bytes, FFile) != bytes) return false;
    FDataBytes += bytes;
    return true;
  }

  void Drain(const std::atomic<bool>&) override { WriteHeader(); }
  void Reset() override {}
  void Pause() override {}
  void Resume() override {}

 private:
  bool WriteHeader() {
    std::vector<std::uint8_t> header;
    auto data = static_cast<std::uint32_t>(FDataBytes);
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 1000 data bytes give 1036.
    Put32(header, kHeaderBytes - 8 + data);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(header, 16);
    Put16(header, 1);  // PCM
    Put16(header, FChannels);
    Put32(header, FRate);
    // Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
    Put32(header, FRate * FChannels * 2u);
    Put16(header, static_cast<std::uint32_t>(FChannels * 2u));
    Put16(header, 16);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    Put32(header, data);
    bool ok = std::fseek(FFile, 0, SEEK_SET) == 0 &&
              std::fwrite(header.data(), 1, header.size(), FFile) == header.size();
    // Back to the end of the data; otherwise a Write after Drain would overwrite the first
    // samples.
    std::fseek(FFile, static_cast<long>(kHeaderBytes + FDataBytes), SEEK_SET);
    std::fflush(FFile);
    return ok;
  }

  std::string FPath;
  std::FILE* FFile = nullptr;
  std::uint32_t FRate = 0;
  std::uint16_t FChannels = 0;
  std::uint64_t FDataBytes = 0;
};

}  // namespace

std::unique_ptr<IAudioOutput> CreateWaveFileOutput(const std::string& path) {
  return std::make_unique<TWaveFileOutput>(path);
}

}  // namespace sv::mpegdll
