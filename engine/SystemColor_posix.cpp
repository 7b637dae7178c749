#include "engine/SystemColor.h"

namespace sv {

// No system colour scheme here: the classic defaults stand in for it.
std::uint32_t SystemColor(std::uint32_t index) {
  return ClassicSystemColor(index);
}

}  // namespace sv
