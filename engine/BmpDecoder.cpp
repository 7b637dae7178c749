// The engine's own reader of Windows bitmap files.
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "engine/ByteReader.h"
#include "engine/Decoders.h"

namespace sv {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;
constexpr std::size_t kFileHeaderSize = 14;

[[noreturn]] void Reject(const std::string& why) {
  throw EPictureRejected("Not a readable bitmap: " + why + ".");
}

// One colour channel of a 16- or 32-bit pixel: its mask, and how to bring the
// masked value to 0..255 whatever its width.
struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint32_t Max = 0;  // Mask >> Shift

  explicit TChannel(std::uint32_t mask = 0) : Mask(mask) {
    if (mask == 0) return;
    Shift = std::countr_zero(mask);
    Max = mask >> Shift;
  }
  std::uint32_t Value(std::uint32_t pixel) const {
    if (Max == 0) return 0;
    const std::uint64_t v = (pixel & Mask) >> Shift;
    return static_cast<std::uint32_t>((v * 255 + Max / 2) / Max);
  }
};

struct THeader {
  std::uint32_t Size = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;  // as stored: negative means top-down
  std::uint32_t BitCount = 0;
  std::uint32_t Compression = kBiRgb;
  std::uint32_t ColorsUsed = 0;
  bool HasMasks = false;
  std::uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
};

THeader ReadInfoHeader(TByteReader& in) {
  THeader h;
  h.Size = in.U32();
  switch (h.Size) {
    case 12: {  // the core header: 16-bit unsigned sizes, no compression
      h.Width = in.U16();
      h.Height = in.U16();
      in.U16();  // planes
      h.BitCount = in.U16();
      break;
    }
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: {
      h.Width = in.S32();
      h.Height = in.S32();
      in.U16();  // planes
      h.BitCount = in.U16();
      h.Compression = in.U32();
      in.U32();  // image size
      in.U32();  // pixels per metre across
      in.U32();  // and down
      h.ColorsUsed = in.U32();
      in.U32();  // important colours
      if (h.Size == 64) {
        // The OS/2 extension of the 40 bytes: its compression numbers 3 and 4
        // mean Huffman and RLE24, which the platform does not read either.
        if (h.Compression != kBiRgb && h.Compression != kBiRle8 && h.Compression != kBiRle4)
          Reject("OS/2 compression " + std::to_string(h.Compression));
      } else if (h.Size >= 52) {
        h.RedMask = in.U32();
        h.GreenMask = in.U32();
        h.BlueMask = in.U32();
        h.HasMasks = true;
      }
      in.Seek(kFileHeaderSize + h.Size);
      break;
    }
    default:
      Reject("an info header of " + std::to_string(h.Size) + " bytes");
  }
  if (!in.Ok()) Reject("the header is cut short");
  return h;
}

class TBmpDecoder {
 public:
  TBmpDecoder(std::span<const std::uint8_t> data, TBitmap32& picture) : FData(data), FPicture(picture) {}

  void Run() {
    TByteReader in(FData);
    if (in.U8() != 'B' || in.U8() != 'M') Reject("no BM signature");
    in.U32();  // file size, unreliable in practice
    in.U32();  // reserved
    const std::uint32_t pixelOffset = in.U32();
    if (!in.Ok()) Reject("the file header is cut short");
    FHeader = ReadInfoHeader(in);
    const THeader& h = FHeader;

    if (h.Width <= 0) Reject("a width of " + std::to_string(h.Width));
    if (h.Height == 0) Reject("a height of 0");
    FTopDown = h.Height < 0;
    FHeight = FTopDown ? -h.Height : h.Height;
    FWidth = h.Width;
    if (!TBitmap32::SizeAllowed(FWidth, FHeight))
      Reject(std::to_string(FWidth) + " x " + std::to_string(FHeight) + " pixels is above the limit");

    switch (h.BitCount) {
      case 1:
      case 4:
      case 8:
      case 16:
      case 24:
      case 32:
        break;
      default:
        Reject(std::to_string(h.BitCount) + " bits per pixel");
    }
    const bool rle = h.Compression == kBiRle8 || h.Compression == kBiRle4;
    switch (h.Compression) {
      case kBiRgb:
        break;
      case kBiRle8:
        if (h.BitCount != 8) Reject("RLE8 at " + std::to_string(h.BitCount) + " bits per pixel");
        break;
      case kBiRle4:
        if (h.BitCount != 4) Reject("RLE4 at " + std::to_string(h.BitCount) + " bits per pixel");
        break;
      case kBiBitfields:
      case kBiAlphaBitfields:
        if (h.BitCount != 16 && h.BitCount != 32)
          Reject("bit fields at " + std::to_string(h.BitCount) + " bits per pixel");
        break;
      default:
        Reject("compression " + std::to_string(h.Compression));
    }
    if (rle && FTopDown) Reject("a top-down RLE bitmap");

    // Masks of a 40-byte header follow it; a 52-byte or larger one holds them.
    std::uint32_t red = 0x7C00, green = 0x03E0, blue = 0x001F;
    if (h.BitCount == 32) red = 0xFF0000, green = 0xFF00, blue = 0xFF;
    if (h.Compression == kBiBitfields || h.Compression == kBiAlphaBitfields) {
      if (h.HasMasks) {
        red = h.RedMask, green = h.GreenMask, blue = h.BlueMask;
      } else {
        red = in.U32();
        green = in.U32();
        blue = in.U32();
        if (h.Compression == kBiAlphaBitfields) in.U32();
        if (!in.Ok()) Reject("the bit-field masks are cut short");
      }
    }
    FRed = TChannel(red);
    FGreen = TChannel(green);
    FBlue = TChannel(blue);

    if (h.BitCount <= 8) ReadPalette(in, pixelOffset);

    // Some writers leave the offset 0: the pixels then follow the palette.
    const std::size_t start = pixelOffset != 0 ? pixelOffset : in.Position();
    if (start >= FData.size()) Reject("the pixel data lies outside the file");
    std::span<const std::uint8_t> pixels = FData.subspan(start);

    if (!rle) {
      const std::uint64_t rowBits = static_cast<std::uint64_t>(FWidth) * h.BitCount;
      const std::uint64_t stride = (rowBits + 31) / 32 * 4;
      // The last row may lack its padding.
      const std::uint64_t needed = stride * static_cast<std::uint64_t>(FHeight - 1) + (rowBits + 7) / 8;
      if (pixels.size() < needed) Reject("the pixel data is cut short");
      // Every pixel is written below.
      FPicture.SetSize(static_cast<std::int32_t>(FWidth), static_cast<std::int32_t>(FHeight), false);
      for (std::int64_t row = 0; row < FHeight; ++row) {
        const std::uint8_t* src = pixels.data() + stride * static_cast<std::uint64_t>(row);
        DecodeRow(src, FPicture.Row(static_cast<std::int32_t>(FTopDown ? row : FHeight - 1 - row)));
      }
    } else {
      // Pixels that the escapes skip stay black.
      FPicture.SetSize(static_cast<std::int32_t>(FWidth), static_cast<std::int32_t>(FHeight));
      DecodeRle(pixels, h.Compression == kBiRle4);
    }
  }

 private:
  void ReadPalette(TByteReader& in, std::uint32_t pixelOffset) {
    const THeader& h = FHeader;
    const std::uint32_t full = 1u << h.BitCount;
    std::uint32_t count = h.ColorsUsed == 0 || h.ColorsUsed > full ? full : h.ColorsUsed;
    const std::size_t entrySize = h.Size == 12 ? 3 : 4;
    const std::size_t at = in.Position();
    // A palette shorter than its count (the core header has no count at all)
    // ends where the pixels begin; the entries it lacks are black.
    if (pixelOffset > at) {
      const std::size_t room = (pixelOffset - at) / entrySize;
      if (room < count) count = static_cast<std::uint32_t>(room);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t b = in.U8(), g = in.U8(), r = in.U8();
      if (entrySize == 4) in.U8();
      if (!in.Ok()) Reject("the palette is cut short");
      FPalette[i] = (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | b;
    }
  }

  std::uint32_t Masked(std::uint32_t pixel) const {
    return (FRed.Value(pixel) << 16) | (FGreen.Value(pixel) << 8) | FBlue.Value(pixel);
  }

  void DecodeRow(const std::uint8_t* src, std::uint32_t* out) const {
    const std::int64_t w = FWidth;
    switch (FHeader.BitCount) {
      case 1:
        for (std::int64_t x = 0; x < w; ++x) out[x] = FPalette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        for (std::int64_t x = 0; x < w; ++x) out[x] = FPalette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
      case 8:
        for (std::int64_t x = 0; x < w; ++x) out[x] = FPalette[src[x]];
        break;
      case 16:
        for (std::int64_t x = 0; x < w; ++x)
          out[x] = Masked(static_cast<std::uint32_t>(src[2 * x] | (src[2 * x + 1] << 8)));
        break;
      case 24:
        for (std::int64_t x = 0; x < w; ++x)
          out[x] = (static_cast<std::uint32_t>(src[3 * x + 2]) << 16) |
                   (static_cast<std::uint32_t>(src[3 * x + 1]) << 8) | src[3 * x];
        break;
      case 32: {
        const bool plain = FRed.Mask == 0xFF0000 && FGreen.Mask == 0xFF00 && FBlue.Mask == 0xFF;
        for (std::int64_t x = 0; x < w; ++x) {
          const std::uint32_t p = static_cast<std::uint32_t>(src[4 * x]) |
                                  (static_cast<std::uint32_t>(src[4 * x + 1]) << 8) |
                                  (static_cast<std::uint32_t>(src[4 * x + 2]) << 16) |
                                  (static_cast<std::uint32_t>(src[4 * x + 3]) << 24);
          out[x] = plain ? (p & 0x00FFFFFFu) : Masked(p);
        }
        break;
      }
    }
  }

  // Writes palette entry `index` at (x, row counted from the bottom), if that is
  // inside the bitmap.
  void Put(std::int64_t x, std::int64_t row, std::uint32_t index) {
    if (x < 0 || x >= FWidth || row < 0 || row >= FHeight) return;
    FPicture.SetPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(FHeight - 1 - row),
                      FPalette[index & 0xFF]);
  }

  void DecodeRle(std::span<const std::uint8_t> data, bool four) {
    TByteReader in(data);
    std::int64_t x = 0, row = 0;
    // Every escape consumes at least two bytes, so the loop ends with the data.
    while (in.Remaining() >= 2 && row < FHeight) {
      const std::uint8_t count = in.U8();
      const std::uint8_t value = in.U8();
      if (count > 0) {
        for (std::uint32_t i = 0; i < count; ++i, ++x)
          Put(x, row, four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
        continue;
      }
      switch (value) {
        case 0:  // end of line
          x = 0;
          ++row;
          break;
        case 1:  // end of bitmap
          return;
        case 2:  // delta
          x += in.U8();
          row += in.U8();
          break;
        default: {  // `value` literal pixels, padded to a 16-bit boundary
          const std::size_t bytes = four ? (value + 1u) / 2 : value;
          std::span<const std::uint8_t> literal = in.Bytes(bytes);
          if (!in.Ok()) return;  // cut short: keep what was decoded
          for (std::uint32_t i = 0; i < value; ++i, ++x) {
            const std::uint8_t b = literal[four ? i / 2 : i];
            Put(x, row, four ? ((i & 1) ? b & 0x0F : b >> 4) : b);
          }
          if (bytes & 1) in.Skip(1);
          break;
        }
      }
    }
  }

  std::span<const std::uint8_t> FData;
  TBitmap32& FPicture;
  THeader FHeader;
  std::int64_t FWidth = 0;
  std::int64_t FHeight = 0;
  bool FTopDown = false;
  // Indices the palette does not fill read black; no index can leave the array.
  std::array<std::uint32_t, 256> FPalette{};
  TChannel FRed, FGreen, FBlue;
};

}  // namespace

void DecodeBmp(std::span<const std::uint8_t> data, TBitmap32& picture) {
  try {
    TBmpDecoder(data, picture).Run();
  } catch (...) {
    picture.SetSize(0, 0, false);  // empty, keeping its memory for the next picture
    throw;
  }
}

}  // namespace sv
