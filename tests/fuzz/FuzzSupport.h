// Shared pieces of the fuzz targets: a scratch folder for the data files that
// the readers open by name.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sv::fuzz {

// One folder per fuzzing process, in memory where the machine has a tmpfs, so
// that writing every input to a file costs no disk I/O. Removed at exit.
class TScratch {
 public:
  TScratch() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::exists("/dev/shm", error)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    RemoveStale(base);
    FPath = base / ("sv-fuzz-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(FPath, error);
  }
  ~TScratch() {
    std::error_code error;
    std::filesystem::remove_all(FPath, error);
  }
  // The folders of fuzzing processes that have gone: a finding ends the process
  // without running destructors, so its folder stays behind.
  static void RemoveStale(const std::filesystem::path& base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("sv-fuzz-", 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + 8, nullptr, 10);
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        std::filesystem::remove_all(entry.path(), error);
    }
  }

  std::string Path() const { return FPath.string(); }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

  // Writes `size` bytes to `name` in the folder, replacing it; the file's path.
  std::string Write(const std::string& name, const std::uint8_t* data, std::size_t size) const {
    std::string path = File(name);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) __builtin_trap();  // the scratch folder itself is broken: no result means anything
    if (size > 0 && std::fwrite(data, 1, size, out) != size) __builtin_trap();
    std::fclose(out);
    return path;
  }

 private:
  std::filesystem::path FPath;
};

inline TScratch& Scratch() {
  static TScratch scratch;
  return scratch;
}

// Little-endian 32-bit read of four bytes that the caller has checked exist.
inline std::int32_t Le32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}

// Pixels that a BMP file's info header claims (|width| x |height|), or -1
// when the bytes hold no info header. A few bytes of RLE may legitimately
// claim a picture up to the decoder's limit; fuzzing such inputs only measures
// how fast 256 MiB are cleared, so the targets skip claims between
// kFuzzPixelCap and the limit (the refusal above the limit still runs).
inline std::int64_t BmpClaimedPixels(const std::uint8_t* data, std::size_t size) {
  if (size < 26) return -1;
  const std::int32_t header = Le32(data + 14);
  std::int64_t w, h;
  if (header == 12) {
    w = data[18] | data[19] << 8;
    h = data[20] | data[21] << 8;
  } else {
    w = Le32(data + 18);
    h = Le32(data + 22);
  }
  return (w < 0 ? -w : w) * (h < 0 ? -h : h);
}
// Pixels that a JPEG's first frame header (SOF0 to SOF15 but DHT, JPG and
// DAC) claims, or -1 when there is none. A JPEG's header may claim a huge
// picture over a few bytes of data; the same reasoning as above applies.
inline std::int64_t JpegClaimedPixels(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 2; at + 9 <= size;) {
    // libjpeg skips stray bytes and fill bytes before a marker; so does this.
    if (data[at] != 0xFF || data[at + 1] == 0xFF || data[at + 1] == 0x00) {
      ++at;
      continue;
    }
    const std::uint8_t marker = data[at + 1];
    const std::size_t length = static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      const std::int64_t h = data[at + 5] << 8 | data[at + 6];
      const std::int64_t w = data[at + 7] << 8 | data[at + 8];
      return w * h;
    }
    if (marker == 0xDA || length < 2) return -1;  // scan data or a broken segment: no size seen
    at += 2 + length;
  }
  return -1;
}

inline constexpr std::int64_t kFuzzPixelCap = std::int64_t{1} << 20;

}  // namespace sv::fuzz
