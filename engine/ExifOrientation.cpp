/*
 * Finds the Exif orientation of a JPEG by walking its marker segments up to the first scan,
 * without decoding the picture, and can turn a decoded bitmap upright. JpegOrientation hands the
 * first Exif segment, less its six-byte prefix, to TiffOrientation, which searches the first
 * directory for the orientation tag. Whatever cannot be read as expected ends in orNormal, so
 * callers need no error path. OrientPicture works separately on pixels, taking its mapping from
 * StoredPoint.
 */
#include "engine/ExifOrientation.h"

#include <algorithm>
#include <array>

#include "engine/ByteReader.h"

namespace sv {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

// TIFF data is in either byte order, named in its first two bytes.
class TTiffReader {
 public:
  TTiffReader(std::span<const std::uint8_t> data, bool bigEndian) : FReader(data), FBigEndian(bigEndian) {}
  TByteReader& Bytes() { return FReader; }
  std::uint16_t U16() {
    const std::uint16_t v = FReader.U16();
    // TByteReader reads low byte first, so big-endian data is swapped: 00 2A arrives as 0x2A00 and
    // becomes 42.
    return FBigEndian ? static_cast<std::uint16_t>((v >> 8) | (v << 8)) : v;
  }
  std::uint32_t U32() {
    const std::uint32_t v = FReader.U32();
    return FBigEndian ? (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24) : v;
  }

 private:
  TByteReader FReader;
  bool FBigEndian;
};

TOrientation TiffOrientation(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return orNormal;
  bool big;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    big = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    big = true;
  else
    return orNormal;
  TTiffReader r(tiff, big);
  r.Bytes().Skip(2);
  if (r.U16() != 42) return orNormal;
  const std::uint32_t ifd = r.U32();
  // The offset counts from the start of the TIFF header, which is where this span begins.
  if (ifd > tiff.size()) return orNormal;
  r.Bytes().Seek(ifd);
  const std::uint16_t count = r.U16();
  // Each entry is 12 bytes; a count larger than what is left ends at the end.
  for (std::uint32_t i = 0; i < count && r.Bytes().Ok(); ++i) {
    const std::uint16_t tag = r.U16();
    const std::uint16_t type = r.U16();
    const std::uint32_t values = r.U32();
    const std::uint16_t value = r.U16();  // a SHORT sits in the first half of the value field
    r.Bytes().Skip(2);
    // Tested before the tag is used, so an entry cut short by the end of the data is dropped.
    if (!r.Bytes().Ok()) break;
    if (tag != kOrientationTag) continue;
    if (type != kTypeShort || values < 1 || value < orNormal || value > orRotate270) return orNormal;
    return static_cast<TOrientation>(value);
  }
  return orNormal;
}

}  // namespace

TOrientation JpegOrientation(std::span<const std::uint8_t> jpeg) {
  TByteReader r(jpeg);
  if (r.U8() != 0xFF || r.U8() != 0xD8) return orNormal;
  while (r.Ok()) {
    if (r.U8() != 0xFF) return orNormal;  // not a marker where one must be
    std::uint8_t marker = r.U8();
    while (marker == 0xFF && r.Ok()) marker = r.U8();  // fill bytes
    if (!r.Ok()) return orNormal;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return orNormal;               // end of image, or the first scan
    const std::uint16_t high = r.U8(), low = r.U8();
    // The length is big-endian and counts its own two bytes: 00 10 means 16, leaving 14 bytes of
    // content.
    const std::size_t length = static_cast<std::size_t>(high << 8 | low);
    if (!r.Ok() || length < 2) return orNormal;
    const std::span<const std::uint8_t> segment = r.Bytes(length - 2);
    if (!r.Ok()) return orNormal;
    static constexpr std::array<std::uint8_t, 6> kExif{'E', 'x', 'i', 'f', 0, 0};
    if (marker == 0xE1 && segment.size() >= kExif.size() &&
        std::equal(kExif.begin(), kExif.end(), segment.begin()))
      return TiffOrientation(segment.subspan(kExif.size()));
  }
  return orNormal;
}

// The two bitmaps must be distinct, since upright is resized and written while stored is still
// being read. A 4 x 3 picture with orRotate90 becomes 3 x 4, its top left pixel coming from stored
// (0, 2).
void OrientPicture(const TBitmap32& stored, TOrientation o, TBitmap32& upright) {
  const TSize size{stored.Width(), stored.Height()};
  const TSize turned = UprightSize(size, o);
  upright.SetSize(turned.Width, turned.Height, false);
  for (std::int32_t y = 0; y < turned.Height; ++y) {
    std::uint32_t* out = upright.Row(y);
    for (std::int32_t x = 0; x < turned.Width; ++x) {
      std::int32_t sx, sy;
      StoredPoint(o, size, x, y, sx, sy);
      out[x] = stored.Pixel(sx, sy);
    }
  }
}

}  // namespace sv
