/*
 * Builds a whole BMP file in memory: 54 bytes of headers, then the rows from the bottom up. Sizes
 * are worked out first because the headers precede the pixels.
 */
#include "engine/BmpWriter.h"

#include "engine/ByteWriter.h"

namespace sv {

std::vector<std::uint8_t> EncodeBitmapFile(const TBitmap32& bitmap) {
  const std::uint32_t w = static_cast<std::uint32_t>(bitmap.Width());
  const std::uint32_t h = static_cast<std::uint32_t>(bitmap.Height());
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, so the stride is 16.
  const std::uint32_t stride = (w * 3 + 3) / 4 * 4;
  const std::uint32_t imageSize = stride * h;
  std::vector<std::uint8_t> out;
  out.reserve(54 + imageSize);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + imageSize);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // BI_RGB
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (std::int32_t y = bitmap.Height() - 1; y >= 0; --y) {
    const std::uint32_t* row = bitmap.Row(y);
    // The low three bytes of 0x00RRGGBB come out as B, G, R.
    for (std::uint32_t x = 0; x < w; ++x) PutLE(out, row[x], 3);
    for (std::uint32_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

}  // namespace sv
