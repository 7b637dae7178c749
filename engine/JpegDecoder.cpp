#include "engine/Decoders.h"

namespace sv {
TSize DecodeJpeg(std::span<const std::uint8_t>, const std::function<std::int32_t(TSize)>&, TBitmap32&) {
  throw EPictureError("FIXME: JPEG decoder");
}
}  // namespace sv
