#include "sound/mpegdll/MpegDecoder.h"

#include <mpg123.h>

#include <sys/types.h>

namespace sv::mpegdll {

namespace {

// How far the decoder may search for the next frame header after a broken
// one, in bytes. Unbounded resync turns a file of noise into a scan through
// the whole file; a real stream resyncs within a frame or two (at most 1441
// bytes per layer III frame).
constexpr long kResyncLimit = 8192;

mpg123_ssize_t ReadProc(void* handle, void* buffer, size_t count) {
  auto* source = static_cast<IByteSource*>(handle);
  return static_cast<mpg123_ssize_t>(source->Read(buffer, count));
}

off_t SeekProc(void* handle, off_t offset, int whence) {
  auto* source = static_cast<IByteSource*>(handle);
  if (!source->Seekable()) return -1;
  std::int64_t position = source->Seek(offset, whence);
  if (position < 0 || static_cast<std::int64_t>(static_cast<off_t>(position)) != position) return -1;
  return static_cast<off_t>(position);
}

[[noreturn]] void Fail(std::int32_t code, const char* what) {
  throw TMpegFailure(code, what);
}

}  // namespace

bool InitDecoding() {
#if MPG123_API_VERSION < 46
  return mpg123_init() == MPG123_OK;
#else
  // Since API 46 the library needs no global set-up.
  return true;
#endif
}

TMpegDecoder::TMpegDecoder(std::unique_ptr<IByteSource> source) : FSource(std::move(source)) {
  if (!FSource) Fail(kMpegStreamError, "the stream cannot be opened");
  try {
    OpenHandle();
  } catch (...) {
    // No destructor runs for a constructor that throws: the handle of a
    // stream that failed to open goes here.
    CloseHandle();
    throw;
  }
}

TMpegDecoder::~TMpegDecoder() {
  CloseHandle();
}

void TMpegDecoder::CloseHandle() {
  if (!FHandle) return;
  mpg123_close(FHandle);
  mpg123_delete(FHandle);
  FHandle = nullptr;
}

void TMpegDecoder::OpenHandle() {
  int error = MPG123_OK;
  FHandle = mpg123_new(nullptr, &error);
  if (!FHandle) Fail(kMpegInternalError, "mpg123_new failed");
  // No messages on stderr from inside a screen saver; errors come back as codes.
  mpg123_param(FHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_param(FHandle, MPG123_RESYNC_LIMIT, kResyncLimit, 0.0);
  // One output encoding for every stream, so the output needs no conversion.
  mpg123_format_none(FHandle);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(FHandle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

  if (mpg123_replace_reader_handle(FHandle, &ReadProc, &SeekProc, nullptr) != MPG123_OK)
    Fail(kMpegInternalError, "mpg123_replace_reader_handle failed");
  if (!FSource->Seekable()) {
    std::int64_t size = FSource->Size();
    if (size > 0) mpg123_set_filesize(FHandle, static_cast<off_t>(size));
  }
  if (mpg123_open_handle(FHandle, FSource.get()) != MPG123_OK)
    Fail(kMpegStreamError, "mpg123_open_handle failed");

  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(FHandle, &FRate, &channels, &encoding) != MPG123_OK || FRate <= 0 || channels < 1 ||
      channels > 2)
    Fail(kMpegStreamError, "no MPEG audio frame found");
  FChannels = channels;
  // Keep this format for the whole stream, whatever later frames claim.
  mpg123_format_none(FHandle);
  mpg123_format(FHandle, FRate, channels, MPG123_ENC_SIGNED_16);

  if (FSource->Seekable() && mpg123_scan(FHandle) != MPG123_OK)
    Fail(kMpegStreamError, "the stream does not scan");
  off_t length = mpg123_length(FHandle);
  FLength = length > 0 ? static_cast<std::int64_t>(length) : 0;
  if (FSource->Seekable() && FLength == 0) Fail(kMpegStreamError, "the stream holds no audio");
}

std::int32_t TMpegDecoder::LengthMs() const {
  std::int64_t ms = FLength * 1000 / FRate;
  return ms > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(ms);
}

int TMpegDecoder::Layer() const {
  mpg123_frameinfo info{};
  return mpg123_info(FHandle, &info) == MPG123_OK ? info.layer : 0;
}

int TMpegDecoder::Bitrate() const {
  mpg123_frameinfo info{};
  return mpg123_info(FHandle, &info) == MPG123_OK ? info.bitrate : 0;
}

void TMpegDecoder::SeekSample(std::int64_t sample) {
  if (FSource->Seekable()) {
    if (mpg123_seek(FHandle, static_cast<off_t>(sample), SEEK_SET) < 0) Fail(kMpegStreamError, "seek failed");
    return;
  }
  if (sample != 0) Fail(kMpegNonSeekable, "the stream cannot seek");
  // A stream without seeking starts again through its restart callback and a
  // fresh decoder handle.
  CloseHandle();
  if (!FSource->Rewind()) Fail(kMpegNonSeekable, "the stream cannot restart");
  OpenHandle();
}

std::size_t TMpegDecoder::Decode(std::uint8_t* buffer, std::size_t bytes) {
  std::size_t frame = static_cast<std::size_t>(FrameBytes());
  bytes -= bytes % frame;
  // A call that makes progress without output (a skipped header, a frame of
  // padding) is retried, but only a few times, so a stream of such frames ends
  // instead of spinning.
  for (int attempt = 0; attempt < 16; ++attempt) {
    size_t done = 0;
    int result = mpg123_read(FHandle, buffer, bytes, &done);
    done -= done % frame;
    if (result == MPG123_DONE || result == MPG123_NEED_MORE) return done;
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
      Fail(kMpegStreamError, mpg123_plain_strerror(result));
    if (done > 0) return done;
  }
  return 0;
}

}  // namespace sv::mpegdll
