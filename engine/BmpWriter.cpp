#include "engine/BmpWriter.h"

namespace sv {

namespace {

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> EncodeBitmapFile(const TBitmap32& bitmap) {
  const std::uint32_t w = static_cast<std::uint32_t>(bitmap.Width());
  const std::uint32_t h = static_cast<std::uint32_t>(bitmap.Height());
  const std::uint32_t stride = (w * 3 + 3) / 4 * 4;
  const std::uint32_t imageSize = stride * h;
  std::vector<std::uint8_t> out;
  out.reserve(54 + imageSize);
  out.push_back('B');
  out.push_back('M');
  Put(out, 54 + imageSize, 4);
  Put(out, 0, 4);
  Put(out, 54, 4);
  Put(out, 40, 4);
  Put(out, w, 4);
  Put(out, h, 4);
  Put(out, 1, 2);
  Put(out, 24, 2);
  Put(out, 0, 4);  // BI_RGB
  Put(out, imageSize, 4);
  Put(out, 2835, 4);  // 72 dpi
  Put(out, 2835, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  for (std::int32_t y = bitmap.Height() - 1; y >= 0; --y) {
    const std::uint32_t* row = bitmap.Row(y);
    for (std::uint32_t x = 0; x < w; ++x) Put(out, row[x], 3);
    for (std::uint32_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

}  // namespace sv
