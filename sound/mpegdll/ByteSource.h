// Where the decoder library reads its MPEG bytes from: a file it opened by
// name, or the caller's six stream callbacks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "sound/MpegLibrary.h"

namespace sv::mpegdll {

class IByteSource {
 public:
  virtual ~IByteSource() = default;
  // Bytes read into buffer, 0 at the end, -1 on failure.
  virtual std::int64_t Read(void* buffer, std::size_t count) = 0;
  // whence 0 start, 1 current, 2 end; the new position, or -1.
  virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;
  virtual bool Seekable() const = 0;
  // Size in bytes, or -1 when unknown.
  virtual std::int64_t Size() = 0;
  // Back to the first byte, also for a source that cannot seek.
  virtual bool Rewind() = 0;
};

// A file opened read-only by its name (see OpenAnsiName); nullptr when it cannot be opened.
std::unique_ptr<IByteSource> OpenFileSource(const std::string& path);

struct TStreamCallbacks {
  TStreamOpenProc Open = nullptr;
  TStreamCloseProc Close = nullptr;
  TStreamRestartProc Restart = nullptr;
  TStreamReadProc Read = nullptr;
  TStreamSeekProc Seek = nullptr;
  TStreamSizeProc Size = nullptr;
  void* User = nullptr;
};

// The caller's stream: calls the open callback now and the close callback
// when destroyed. nullptr when a callback is missing.
std::unique_ptr<IByteSource> OpenCallbackSource(const TStreamCallbacks& callbacks);

// fopen for a name as the library's callers pass it: in the ANSI code page on
// Windows, bytes as they are elsewhere.
std::FILE* OpenAnsiName(const std::string& path, const char* mode);

}  // namespace sv::mpegdll
