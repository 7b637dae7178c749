#include "engine/Decoders.h"

namespace sv {
void DecodeBmp(std::span<const std::uint8_t>, TBitmap32&) {
  throw EPictureError("FIXME: BMP decoder");
}
}  // namespace sv
