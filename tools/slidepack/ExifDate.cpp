/*
 * Finds the date text in a JPEG's Exif data, returning an empty string when there is none to be
 * had. JpegExifDate walks the marker segments and hands the first Exif block, without its six-byte
 * signature, to DateInExif. There a TTiffReader looks up directory entries by tag; its Start must
 * succeed first, since it sets the byte order for later reads.
 */
#include "tools/slidepack/ExifDate.h"

#include <optional>
#include <string_view>

namespace sv {

namespace {

// Reads of the TIFF structure inside the Exif block, in its byte order; every
// read outside the block gives nothing.
class TTiffReader {
 public:
  explicit TTiffReader(std::span<const std::uint8_t> tiff) : FData(tiff) {}
  bool Start() {
    if (FData.size() < 8) return false;
    if (FData[0] == 'I' && FData[1] == 'I')
      FLittle = true;
    else if (FData[0] == 'M' && FData[1] == 'M')
      FLittle = false;
    else
      return false;
    return U16(2) == 42;
  }
  std::optional<std::uint32_t> U16(std::size_t at) const {
    // Testing at against the size first keeps the unsigned subtraction from wrapping.
    if (at > FData.size() || FData.size() - at < 2) return std::nullopt;
    return FLittle ? FData[at] | FData[at + 1] << 8 : FData[at] << 8 | FData[at + 1];
  }
  std::optional<std::uint32_t> U32(std::size_t at) const {
    auto lo = U16(FLittle ? at : at + 2), hi = U16(FLittle ? at + 2 : at);
    if (!lo || !hi) return std::nullopt;
    return *hi << 16 | *lo;
  }
  // The entry of `tag` in the directory at `ifd`: its type, count and value field's offset.
  std::optional<std::size_t> Find(std::uint32_t ifd, std::uint16_t tag, std::uint32_t& type,
                                  std::uint32_t& count) const {
    auto entries = U16(ifd);
    if (!entries) return std::nullopt;
    for (std::uint32_t i = 0; i < *entries; ++i) {
      // Entries are 12 bytes each after a 2-byte count: with ifd 8, entry 2 starts at 8 + 2 + 24 =
      // 34 and its value field at 42.
      const std::size_t at = ifd + 2 + std::size_t{12} * i;
      auto t = U16(at), ty = U16(at + 2), n = U32(at + 4);
      if (!t || !ty || !n) return std::nullopt;
      if (*t != tag) continue;
      type = *ty;
      count = *n;
      return at + 8;
    }
    return std::nullopt;
  }
  std::string Ascii(std::uint32_t ifd, std::uint16_t tag) const {
    std::uint32_t type = 0, count = 0;
    auto field = Find(ifd, tag, type, count);
    if (!field || type != 2 || count < 19) return {};
    std::size_t at = *field;
    if (count > 4) {
      // Text longer than four bytes lies elsewhere; the field holds its offset from the start of
      // the TIFF data.
      auto offset = U32(*field);
      if (!offset) return {};
      at = *offset;
    }
    if (at > FData.size() || FData.size() - at < 19) return {};
    std::string text(reinterpret_cast<const char*>(FData.data() + at), 19);
    // A NUL or non-ASCII byte within the 19 characters rejects the whole text.
    for (char c : text)
      if (c < ' ' || c > '~') return {};
    return text;
  }

 private:
  std::span<const std::uint8_t> FData;
  bool FLittle = true;
};

std::string DateInExif(std::span<const std::uint8_t> tiff) {
  TTiffReader reader(tiff);
  if (!reader.Start()) return {};
  auto ifd0 = reader.U32(4);
  if (!ifd0) return {};
  std::uint32_t type = 0, count = 0;
  if (auto field = reader.Find(*ifd0, 0x8769, type, count))
    if (auto exif = reader.U32(*field))
      if (std::string date = reader.Ascii(*exif, 0x9003); !date.empty()) return date;
  // Reached when the Exif directory or its original date (0x9003) is absent or unusable; falls
  // back to the first directory's DateTime.
  return reader.Ascii(*ifd0, 0x0132);
}

}  // namespace

std::string JpegExifDate(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
  std::size_t at = 2;
  // Marker segments up to the first scan; the Exif block is one of the first.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length = jpeg[at + 2] << 8 | jpeg[at + 3];
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    const std::span<const std::uint8_t> body = jpeg.subspan(at + 4, length - 2);
    if (marker == 0xE1 && body.size() >= 6 &&
        std::string_view(reinterpret_cast<const char*>(body.data()), 6) == std::string_view("Exif\0\0", 6))
      return DateInExif(body.subspan(6));
    // The length counts its own two bytes but not the marker: at 2 with length 16, the body has 14
    // bytes and the next marker is at 20.
    at += 2 + length;
  }
  return {};
}

}  // namespace sv
