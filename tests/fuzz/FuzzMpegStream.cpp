// The decoder library's stream input: the fuzzed bytes are served through the
// six stream callbacks, as the MPEG player serves a sound from memory. The
// input's length picks how the stream behaves (seekable or not, size known or
// not, reads in small pieces or whole, a read failing part-way), so every MP3
// seed is also tried against an awkward stream as the fuzzer trims it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/MpegLibraryClient.h"

namespace {

struct TStream {
  const std::uint8_t* Data;
  std::int32_t Size;
  std::int32_t Position;
  bool NonSeekable;
  bool SizeUnknown;
  bool SmallReads;
  bool FailHalfWay;
  int Opens;
  int Closes;
};

// Callbacks, each receives the TStream as its user pointer.
void SV_MPEG_CALL StreamOpen(void* user, sv::TMpegBool* nonseekable, void** context) {
  auto* s = static_cast<TStream*>(user);
  ++s->Opens;
  *nonseekable = s->NonSeekable ? 1 : 0;
  *context = s;
}
void SV_MPEG_CALL StreamClose(void* user, void* context) {
  auto* s = static_cast<TStream*>(user);
  if (context != s) __builtin_trap();  // the library must hand back the context it was given
  ++s->Closes;
}
void SV_MPEG_CALL StreamRestart(void* user, void*, sv::TMpegBool* res) {
  static_cast<TStream*>(user)->Position = 0;
  *res = 1;
}
void SV_MPEG_CALL StreamRead(void* user, void*, void* buffer, std::int32_t toRead, std::int32_t* read,
                             sv::TMpegBool* res) {
  auto* s = static_cast<TStream*>(user);
  if (toRead < 0 || !buffer) __builtin_trap();
  if (s->FailHalfWay && s->Position >= s->Size / 2) {
    *read = 0;
    *res = 0;
    return;
  }
  std::int32_t n = std::min(toRead, s->Size - s->Position);
  if (s->SmallReads) n = std::min(n, 7);
  if (n > 0) std::memcpy(buffer, s->Data + s->Position, static_cast<std::size_t>(n));
  s->Position += n;
  *read = n;
  *res = 1;
}
void SV_MPEG_CALL StreamSeek(void* user, void*, std::int32_t distance, std::int32_t moveMethod,
                             std::int32_t* res) {
  auto* s = static_cast<TStream*>(user);
  if (s->NonSeekable) __builtin_trap();  // a stream that said it cannot seek is never asked to
  std::int64_t base = moveMethod == 0 ? 0 : moveMethod == 1 ? s->Position : s->Size;
  std::int64_t to = base + distance;
  if (moveMethod < 0 || moveMethod > 2 || to < 0 || to > s->Size) {
    *res = -1;
    return;
  }
  s->Position = static_cast<std::int32_t>(to);
  *res = s->Position;
}
void SV_MPEG_CALL StreamSize(void* user, void*, std::int32_t* res) {
  auto* s = static_cast<TStream*>(user);
  *res = s->SizeUnknown ? -1 : s->Size;
}

sv::fuzz::TMpegLibraryClient* Library() {
  static auto* library = new sv::fuzz::TMpegLibraryClient(SV_MPEGDLL_PATH);
  return library;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Library();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1u << 24) return 0;
  sv::fuzz::TMpegLibraryClient& lib = *Library();
  const std::string wav = sv::fuzz::Scratch().File("stream.wav");
  TStream stream{data,
                 static_cast<std::int32_t>(size),
                 0,
                 (size & 1) != 0,
                 (size & 2) != 0,
                 (size & 4) != 0,
                 (size & 8) != 0 && (size & 16) != 0,
                 0,
                 0};
  lib.Open(nullptr, 1, StreamOpen, StreamClose, StreamRestart, StreamRead, StreamSeek, StreamSize, &stream);
  if (lib.LastError() == sv::kMpegOk) {
    const std::int32_t length = lib.GetLength();
    if (length < 0) __builtin_trap();
    lib.LastError();
    lib.PlayToEnd(0, wav.c_str());
    // The player loops a track this way: Restart after the end flag.
    std::uint8_t ended = 0;
    lib.Play(0, 0, &ended);
    lib.LastError();
    lib.Restart();
    lib.LastError();
    lib.Close();
    lib.LastError();
  }
  // Every stream the library opened is closed by the time Open failed or Close returned.
  if (stream.Opens != stream.Closes) __builtin_trap();
  return 0;
}
