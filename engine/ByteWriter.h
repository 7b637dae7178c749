// Little-endian writes into a byte buffer: the writing side of TByteReader, for
// the files that the program, its tools and its tests write (BMP, WAV, ICO).
// Header-only, so that the decoder library uses it without linking the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sv {

// Appends the low `bytes` bytes (1 to 4) of `value`, the least significant first.
inline void PutLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutLE(out, value, 2);
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutLE(out, value, 4);
}

// Overwrites the four bytes at `at`, which the buffer must already hold: for a
// size or an offset known only once what follows it has been written.
inline void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace sv
