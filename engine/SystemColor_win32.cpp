#include "engine/SystemColor.h"

#include <windows.h>

namespace sv {

// GetSysColor gives 0x00BBGGRR already, and 0 for an index that names no colour.
std::uint32_t SystemColor(std::uint32_t index) {
  return index <= 0xFFu ? static_cast<std::uint32_t>(GetSysColor(static_cast<int>(index))) & 0x00FFFFFFu : 0;
}

}  // namespace sv
