// Little-endian reads from a byte buffer, every one bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sv {

// Reads past the end give 0 and clear Ok() for good (a sticky flag), so a
// parser can read a whole header and check once.
class TByteReader {
 public:
  explicit TByteReader(std::span<const std::uint8_t> data, std::size_t position = 0)
      : FData(data), FPosition(position), FOk(position <= data.size()) {}

  bool Ok() const { return FOk; }
  std::size_t Position() const { return FPosition; }
  std::size_t Remaining() const { return FPosition <= FData.size() ? FData.size() - FPosition : 0; }

  void Seek(std::size_t position) {
    if (position > FData.size()) FOk = false;
    FPosition = position;
  }
  void Skip(std::size_t count) {
    if (count > Remaining()) {
      FOk = false;
      FPosition = FData.size();
    } else {
      FPosition += count;
    }
  }
  std::uint8_t U8() {
    if (Remaining() < 1) return Fail();
    return FData[FPosition++];
  }
  std::uint16_t U16() {
    if (Remaining() < 2) return Fail();
    const std::uint16_t v = static_cast<std::uint16_t>(FData[FPosition] | (FData[FPosition + 1] << 8));
    FPosition += 2;
    return v;
  }
  std::uint32_t U32() {
    if (Remaining() < 4) return Fail();
    const std::uint32_t v = static_cast<std::uint32_t>(FData[FPosition]) |
                            (static_cast<std::uint32_t>(FData[FPosition + 1]) << 8) |
                            (static_cast<std::uint32_t>(FData[FPosition + 2]) << 16) |
                            (static_cast<std::uint32_t>(FData[FPosition + 3]) << 24);
    FPosition += 4;
    return v;
  }
  std::int32_t S32() { return static_cast<std::int32_t>(U32()); }
  // The next `count` bytes, or an empty span (and !Ok()) when fewer remain.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    if (count > Remaining()) {
      Fail();
      return {};
    }
    std::span<const std::uint8_t> out = FData.subspan(FPosition, count);
    FPosition += count;
    return out;
  }

 private:
  std::uint8_t Fail() {
    FOk = false;
    FPosition = FData.size();
    return 0;
  }
  std::span<const std::uint8_t> FData;
  std::size_t FPosition;
  bool FOk;
};

}  // namespace sv
