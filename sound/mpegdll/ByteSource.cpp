/*
 * Feeds the decoder MPEG bytes through one interface, backed either by a C file or by the caller's
 * six stream callbacks. The two factory functions do the checking: they return nullptr for a file
 * that does not open or a callback that is missing, so the classes use their handle or callbacks
 * untested. Each source closes its file or stream in its destructor, and Read, Seek and Rewind all
 * act on that one underlying position.
 */
#include "sound/mpegdll/ByteSource.h"

#include <climits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sv::mpegdll {

std::FILE* OpenAnsiName(const std::string& path, const char* mode) {
#ifdef _WIN32
  // A caller's char name on Windows is in the ANSI code page; the wide open
  // reaches every name that the code page can spell.
  auto widen = [](const std::string& text) {
    // Length -1 makes the count include the terminating null, so "a.mp3" gives 6. If the
    // conversion fails, n is 0 and the result is an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
    return out;
  };
  return _wfopen(widen(path).c_str(), widen(mode).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

namespace {

class TFileSource : public IByteSource {
 public:
  explicit TFileSource(std::FILE* file) : FFile(file) {}
  ~TFileSource() override { std::fclose(FFile); }

  std::int64_t Read(void* buffer, std::size_t count) override {
    std::size_t got = std::fread(buffer, 1, count, FFile);
    // An error after some bytes arrived still returns those bytes; -1 is only for a read that got
    // nothing.
    if (got == 0 && std::ferror(FFile)) return -1;
    return static_cast<std::int64_t>(got);
  }
  std::int64_t Seek(std::int64_t offset, int whence) override {
    int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
#ifdef _WIN32
    if (_fseeki64(FFile, offset, origin) != 0) return -1;
    return _ftelli64(FFile);
#else
    if (fseeko(FFile, static_cast<off_t>(offset), origin) != 0) return -1;
    return ftello(FFile);
#endif
  }
  bool Seekable() const override {
    return true;
  }
  std::int64_t Size() override {
    // Measuring moves the file position to the end, so it is put back for the next Read.
    std::int64_t here = Seek(0, 1);
    std::int64_t size = Seek(0, 2);
    if (here >= 0) Seek(here, 0);
    return size;
  }
  bool Rewind() override {
    return Seek(0, 0) == 0;
  }

 private:
  std::FILE* FFile;
};

class TCallbackSource : public IByteSource {
 public:
  explicit TCallbackSource(const TStreamCallbacks& callbacks) : FCallbacks(callbacks) {
    // Preset to 0, so a callback that leaves it alone counts as seekable.
    TMpegBool nonseekable = 0;
    FCallbacks.Open(FCallbacks.User, &nonseekable, &FContext);
    FSeekable = nonseekable == 0;
  }
  ~TCallbackSource() override { FCallbacks.Close(FCallbacks.User, FContext); }

  std::int64_t Read(void* buffer, std::size_t count) override {
    std::int32_t ask =
        count > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(count);
    std::int32_t got = 0;
    TMpegBool res = 0;
    FCallbacks.Read(FCallbacks.User, FContext, buffer, ask, &got, &res);
    // A count above ask would claim bytes the buffer was never offered.
    if (res == 0 || got < 0 || got > ask) return -1;
    return got;
  }
  std::int64_t Seek(std::int64_t offset, int whence) override {
    // The callback takes a 32-bit distance; a cast of 4294967296 would turn into a seek to 0.
    if (!FSeekable || offset < INT32_MIN || offset > INT32_MAX) return -1;
    std::int32_t res = -1;
    FCallbacks.Seek(FCallbacks.User, FContext, static_cast<std::int32_t>(offset), whence, &res);
    return res;
  }
  bool Seekable() const override { return FSeekable; }
  std::int64_t Size() override {
    std::int32_t res = -1;
    FCallbacks.Size(FCallbacks.User, FContext, &res);
    return res;
  }
  bool Rewind() override {
    TMpegBool res = 0;
    FCallbacks.Restart(FCallbacks.User, FContext, &res);
    return res != 0;
  }

 private:
  TStreamCallbacks FCallbacks;
  void* FContext = nullptr;
  bool FSeekable = true;
};

}  // namespace

std::unique_ptr<IByteSource> OpenFileSource(const std::string& path) {
  std::FILE* file = OpenAnsiName(path, "rb");
  if (!file) return nullptr;
  return std::make_unique<TFileSource>(file);
}

std::unique_ptr<IByteSource> OpenCallbackSource(const TStreamCallbacks& callbacks) {
  // Checked before construction, because the constructor calls Open at once.
  if (!callbacks.Open || !callbacks.Close || !callbacks.Restart || !callbacks.Read || !callbacks.Seek ||
      !callbacks.Size)
    return nullptr;
  return std::make_unique<TCallbackSource>(callbacks);
}

}  // namespace sv::mpegdll
