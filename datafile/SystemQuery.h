// The buffer dance of the Win32 string queries, kept free of Win32 so that its
// edge cases (a directory longer than the first buffer, one that grows between
// two calls) are tested natively with fake queries.
#pragma once

#include <cstdint>
#include <string>

#include "datafile/DataFile.h"

namespace sv {

// Characters of the first buffer: MAX_PATH and a terminator.
inline constexpr std::uint32_t kSystemDirBuffer = 261;
// No Windows path is longer than this many UTF-16 units.
inline constexpr std::uint32_t kLongestPath = 32768;

// query(buffer, capacity) behaves as GetSystemDirectoryW: the length without
// the terminator when the text fits, the capacity needed (terminator included)
// when it does not, 0 on failure. A text too long for the first buffer is asked
// for again with the size reported; throws EAPIRoutines when the platform fails
// or keeps asking for more.
template <typename CharT, typename TQuery>
std::basic_string<CharT> QuerySystemDirectory(TQuery query) {
  std::basic_string<CharT> buffer(kSystemDirBuffer, CharT{});
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::uint32_t n = query(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    if (n == 0 || n > kLongestPath) break;
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n, CharT{});
  }
  throw EAPIRoutines(kSystemDirError);
}

// query(buffer, capacity) behaves as GetModuleFileNameW: the length copied,
// equal to the capacity when the text was cut, 0 on failure. Returns the whole
// text, or an empty string on failure.
template <typename CharT, typename TQuery>
std::basic_string<CharT> QueryModuleFileName(TQuery query) {
  std::basic_string<CharT> buffer(kSystemDirBuffer, CharT{});
  while (buffer.size() <= kLongestPath) {
    std::uint32_t n = query(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(buffer.size() * 2, CharT{});
  }
  return {};
}

}  // namespace sv
