// One MPEG audio stream decoded by libmpg123 into 16-bit signed PCM at the
// stream's own rate and channel count.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "sound/mpegdll/ByteSource.h"

struct mpg123_handle_struct;

namespace sv::mpegdll {

// A failure with the library's LastError code.
class TMpegFailure : public std::runtime_error {
 public:
  TMpegFailure(std::int32_t code, const char* what) : std::runtime_error(what), Code(code) {}
  std::int32_t Code;
};

class TMpegDecoder {
 public:
  // Reads the stream's first frames and its length; throws TMpegFailure
  // (kMpegStreamError when the bytes are no MPEG audio).
  explicit TMpegDecoder(std::unique_ptr<IByteSource> source);
  ~TMpegDecoder();
  TMpegDecoder(const TMpegDecoder&) = delete;
  TMpegDecoder& operator=(const TMpegDecoder&) = delete;

  long Rate() const { return FRate; }
  int Channels() const { return FChannels; }
  int FrameBytes() const { return 2 * FChannels; }
  std::int64_t LengthSamples() const { return FLength; }
  std::int32_t LengthMs() const;
  bool Seekable() const { return FSource->Seekable(); }
  int Layer() const;
  int Bitrate() const;

  // Next decode starts at sample (per channel); kMpegNonSeekable on a stream
  // that cannot seek, unless sample is 0 and the stream can be restarted.
  void SeekSample(std::int64_t sample);
  // Decodes into buffer; the bytes written, whole sample frames, 0 at the end.
  // Throws TMpegFailure(kMpegStreamError) on bytes that do not decode.
  std::size_t Decode(std::uint8_t* buffer, std::size_t bytes);

 private:
  void OpenHandle();
  void CloseHandle();

  std::unique_ptr<IByteSource> FSource;
  mpg123_handle_struct* FHandle = nullptr;
  long FRate = 0;
  int FChannels = 0;
  std::int64_t FLength = 0;
};

// Once per process, before the first decoder; false when libmpg123 refuses.
bool InitDecoding();

}  // namespace sv::mpegdll
