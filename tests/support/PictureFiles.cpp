/*
 * Makes test pictures and turns them into JPEG or BMP files held in byte vectors, with nothing
 * written to disk. A generated picture goes to an encoder: libjpeg does the JPEG compression,
 * while bitmaps are put together here field by field. A bitmap's size and offset fields start as
 * zero and are patched once the real lengths are known. Exif data is built as a TIFF block of its
 * own and spliced into a finished JPEG, so tagging never needs a second encoding. The functions
 * share no state between calls.
 */
#include "tests/support/PictureFiles.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "engine/ByteWriter.h"

namespace sv::test {

// Red and green run from 0 to 255 over the full width and height: at w = 5, x = 1 gives 1 * 255 /
// 4 = 63. Blue is constant within each 8 x 8 block and wraps at 256: with seed 1 it is 53 in the
// first block and 70 in the next.
TRgbPicture MakePattern(std::int32_t w, std::int32_t h, std::uint32_t seed) {
  TRgbPicture p{w, h, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(w) * h)};
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* px = &p.Rgb[3 * (static_cast<std::size_t>(y) * w + x)];
      // A picture one pixel wide or high would divide by zero here, so that channel is 0 instead.
      px[0] = static_cast<std::uint8_t>(w > 1 ? x * 255 / (w - 1) : 0);
      px[1] = static_cast<std::uint8_t>(h > 1 ? y * 255 / (h - 1) : 0);
      px[2] = static_cast<std::uint8_t>((seed * 53 + (x / 8 + y / 8) * 17) & 0xFF);
    }
  return p;
}

TRgbPicture MakeFlat(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  TRgbPicture p{w, h, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(w) * h)};
  for (std::size_t i = 0; i < p.Rgb.size(); i += 3) p.Rgb[i] = r, p.Rgb[i + 1] = g, p.Rgb[i + 2] = b;
  return p;
}

namespace {

// A JPEG of w x h pixels of `components` samples each in `colorSpace`, rows
// top-down, one after the other in `samples`.
std::vector<std::uint8_t> EncodeJpegSamples(std::int32_t w, std::int32_t h, int components,
                                            J_COLOR_SPACE colorSpace, const TJpegWriteOptions& options,
                                            const std::uint8_t* samples) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard error manager ends the process on a fatal libjpeg error, so the steps below need
  // no failure path of their own.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as needed.
  // The caller owns it and releases it with free.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = components;
  info.in_color_space = colorSpace;
  // The defaults are derived from in_color_space, so that has to be set before, and every choice
  // of our own comes after, or it would be overwritten.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.Quality, TRUE);
  // This sets up the component table anew, sampling factors included, so it has to come before the
  // sampling loop and before the progressive script, which depends on the number of components.
  if (options.Grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  if (options.FullChroma)
    for (int c = 0; c < info.num_components; ++c)
      info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (options.Progressive) jpeg_simple_progression(&info);
  info.restart_in_rows = options.RestartRows;
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(components) * static_cast<std::size_t>(w);
  while (info.next_scanline < info.image_height) {
    // libjpeg does not write through the row pointer.
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(samples + stride * info.next_scanline)};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Flushes the last data and stores the final address and length in out and size; neither can be
  // relied on before this call.
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const TRgbPicture& p, TJpegWriteOptions options) {
  return EncodeJpegSamples(p.Width, p.Height, 3, JCS_RGB, options, p.Rgb.data());
}

std::vector<std::uint8_t> EncodeCmykJpeg(std::int32_t w, std::int32_t h, std::array<std::uint8_t, 4> cmyk) {
  std::vector<std::uint8_t> samples(4 * static_cast<std::size_t>(w) * h);
  // The four values repeat pixel by pixel in the order given and are stored as they are, with no
  // inversion here.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = cmyk[i % 4];
  return EncodeJpegSamples(w, h, 4, JCS_CMYK, TJpegWriteOptions{98}, samples.data());
}

// The colour is 0xRRGGBB: entry 1 has red 37, green 98 and blue 242, so 0x2562F2. The factor 37 is
// odd, so red alone already differs between all entries from 0 to 255.
std::uint32_t PaletteColor(std::uint32_t i) {
  return ((i * 37u) & 0xFF) << 16 | ((i * 91u + 7) & 0xFF) << 8 | ((255 - i * 13u) & 0xFF);
}

// For 8 bits or fewer and for RLE, `indices` needs Width * Height entries, rows top-down. The
// uncompressed path reads a pixel of `p` at every depth, so `p` needs its full Rgb data even when
// only the indices end up in the file.
std::vector<std::uint8_t> EncodeBmp(const TRgbPicture& p, const std::vector<std::uint8_t>& indices,
                                    const TBmpWriteOptions& o) {
  const std::int32_t w = p.Width, h = p.Height;
  std::vector<std::uint8_t> b{'B', 'M'};
  Put32(b, 0);  // file size, patched below
  Put32(b, 0);
  Put32(b, 0);  // pixel offset, patched below
  // The 12-byte header has 16-bit sizes and no compression, image size or colour count fields. Its
  // palette entries take three bytes instead of four, and its rows are always written bottom-up.
  const bool core = o.HeaderSize == 12;
  Put32(b, o.HeaderSize);
  if (core) {
    Put16(b, static_cast<std::uint32_t>(w));
    Put16(b, static_cast<std::uint32_t>(h));
    Put16(b, 1);
    Put16(b, o.BitCount);
  } else {
    Put32(b, static_cast<std::uint32_t>(w));
    // A negative height is how the format marks rows stored from the top down.
    Put32(b, static_cast<std::uint32_t>(o.TopDown ? -h : h));
    Put16(b, 1);
    Put16(b, o.BitCount);
    Put32(b, o.Compression);
    Put32(b, 0);  // image size, patched below
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, o.ColorsUsed);
    Put32(b, 0);
    // The 64-byte header is OS/2's, with fields of its own (left 0) after the first 40 bytes.
    if (o.HeaderSize >= 52 && o.HeaderSize != 64) {
      Put32(b, o.RedMask);
      Put32(b, o.GreenMask);
      Put32(b, o.BlueMask);
      if (o.HeaderSize >= 56) Put32(b, 0);            // alpha mask
      if (o.HeaderSize >= 108) Put32(b, 0x73524742);  // colour space "sRGB"
    }
    while (b.size() < 14 + o.HeaderSize) b.push_back(0);  // endpoints, gamma, intent, profile
    // A 40-byte header has no room for masks, so they follow it as three extra words, outside the
    // stated header size but before the pixel offset is taken.
    if (o.HeaderSize == 40 && o.Compression == bcBitfields) {
      Put32(b, o.RedMask);
      Put32(b, o.GreenMask);
      Put32(b, o.BlueMask);
    }
  }
  if (o.BitCount <= 8) {
    const std::uint32_t n = o.ColorsUsed ? o.ColorsUsed : (1u << o.BitCount);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t c = PaletteColor(i);
      b.push_back(static_cast<std::uint8_t>(c));
      b.push_back(static_cast<std::uint8_t>(c >> 8));
      b.push_back(static_cast<std::uint8_t>(c >> 16));
      if (!core) b.push_back(0);
    }
  }
  const std::size_t pixelOffset = b.size();
  Patch32(b, 10, static_cast<std::uint32_t>(pixelOffset));

  // Scales an 8-bit value to the width of the mask with rounding and moves it into place: 200
  // under 0x7C00 has shift 10 and maximum 31, so (6200 + 127) / 255 = 24, stored as 0x6000. The
  // mask's bits must be contiguous.
  auto channel = [](std::uint32_t value8, std::uint32_t mask) -> std::uint32_t {
    // A zero mask would give a shift of 32, which is undefined for a 32-bit value.
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    return ((value8 * max + 127) / 255) << shift;
  };
  auto index = [&](std::int32_t x, std::int32_t y) { return indices[static_cast<std::size_t>(y) * w + x]; };
  if (o.Compression == bcRle8 || o.Compression == bcRle4) {
    const bool four = o.Compression == bcRle4;
    for (std::int32_t row = 0; row < h; ++row) {
      const std::int32_t y = h - 1 - row;
      std::int32_t x = 0;
      while (x < w) {
        std::int32_t run = 1;
        while (x + run < w && run < 255 && index(x + run, y) == index(x, y)) ++run;
        // At 4 bits the value byte holds two pixels, so a run of one colour has it in both halves:
        // colour 5 gives 0x55.
        std::uint8_t value = four ? static_cast<std::uint8_t>(index(x, y) << 4 | index(x, y)) : index(x, y);
        if (four && run == 1) {
          // A 4-bit run repeats a pair of pixels: two colours in turn are a run too.
          const std::uint8_t first = index(x, y), second = x + 1 < w ? index(x + 1, y) : first;
          std::int32_t pairs = 1;
          while (x + pairs < w && pairs < 255 && index(x + pairs, y) == (pairs % 2 ? second : first)) ++pairs;
          // `pairs` counts pixels, not pairs: the row 1 2 1 2 1 gives 5 and the value 0x12.
          // Shorter alternations are left to the literal branch.
          if (pairs >= 4) {
            run = pairs;
            value = static_cast<std::uint8_t>(first << 4 | second);
          }
        }
        // Literal stretches of 1 or 2 pixels do not exist, because 0 followed by 0, 1 or 2 means
        // end of line, end of bitmap or a jump. A short rest of the row is therefore written as
        // runs, if need be of length 1.
        if (run >= 2 || w - x < 3) {
          b.push_back(static_cast<std::uint8_t>(run));
          b.push_back(value);
          x += run;
        } else {
          // At least three pixels are left here. The stretch ends before a pixel that equals its
          // predecessor: 1 2 3 3 3 becomes the literal 1 2 3 and then a run of two 3s.
          std::int32_t lit = 3;
          while (x + lit < w && lit < 254 && index(x + lit, y) != index(x + lit - 1, y)) ++lit;
          b.push_back(0);
          b.push_back(static_cast<std::uint8_t>(lit));
          std::size_t bytes = 0;
          for (std::int32_t i = 0; i < lit; ++i) {
            if (!four) {
              b.push_back(index(x + i, y));
              ++bytes;
            } else if (i % 2 == 0) {
              b.push_back(static_cast<std::uint8_t>(index(x + i, y) << 4));
              ++bytes;
            } else {
              b.back() |= index(x + i, y);
            }
          }
          // Literal data is padded to an even number of bytes; five 4-bit pixels take three bytes
          // and get one more. The count byte still says 5.
          if (bytes & 1) b.push_back(0);
          x += lit;
        }
      }
      b.push_back(0);
      b.push_back(0);  // end of line
    }
    b.push_back(0);
    b.push_back(1);  // end of bitmap
  } else {
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes with one of padding.
    const std::size_t stride = (static_cast<std::size_t>(w) * o.BitCount + 31) / 32 * 4;
    for (std::int32_t row = 0; row < h; ++row) {
      const std::int32_t y = o.TopDown && !core ? row : h - 1 - row;
      std::vector<std::uint8_t> line(stride, 0);
      for (std::int32_t x = 0; x < w; ++x) {
        const std::uint32_t c = p.Pixel(x, y);
        const std::uint32_t r = c >> 16, g = (c >> 8) & 0xFF, bl = c & 0xFF;
        switch (o.BitCount) {
          case 1:
            // The leftmost pixel sits in the highest bit: x = 10 goes to bit 5 of byte 1.
            line[x / 8] |= static_cast<std::uint8_t>((index(x, y) & 1) << (7 - x % 8));
            break;
          case 4:
            line[x / 2] |= static_cast<std::uint8_t>((index(x, y) & 15) << (x % 2 ? 0 : 4));
            break;
          case 8:
            line[x] = index(x, y);
            break;
          case 16: {
            const bool fields = o.Compression == bcBitfields;
            const std::uint32_t v =
                fields ? channel(r, o.RedMask) | channel(g, o.GreenMask) | channel(bl, o.BlueMask)
                       : channel(r, 0x7C00) | channel(g, 0x3E0) | channel(bl, 0x1F);
            line[2 * x] = static_cast<std::uint8_t>(v);
            line[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            break;
          }
          case 24:
            line[3 * x] = static_cast<std::uint8_t>(bl);
            line[3 * x + 1] = static_cast<std::uint8_t>(g);
            line[3 * x + 2] = static_cast<std::uint8_t>(r);
            break;
          case 32: {
            const bool fields = o.Compression == bcBitfields;
            const std::uint32_t v =
                fields ? channel(r, o.RedMask) | channel(g, o.GreenMask) | channel(bl, o.BlueMask) : c;
            for (int i = 0; i < 4; ++i) line[4 * x + i] = static_cast<std::uint8_t>(v >> (8 * i));
            break;
          }
        }
      }
      b.insert(b.end(), line.begin(), line.end());
    }
  }
  // Offset 34 is the image size field, 20 bytes into the header after the 14-byte file header. In
  // a file with the 12-byte header that place is already past the header, so nothing may be
  // patched there.
  if (!core) Patch32(b, 34, static_cast<std::uint32_t>(b.size() - pixelOffset));
  Patch32(b, 2, static_cast<std::uint32_t>(b.size()));
  return b;
}

// The empty index list is fine because the 24-bit path never reads an index.
std::vector<std::uint8_t> EncodeBmp24(const TRgbPicture& p) {
  return EncodeBmp(p, {}, {});
}

// Lays out an 8-byte TIFF header, an entry count, two 12-byte entries and the link to the next
// directory, 38 bytes in all. Type and Count are written as given, whether or not they fit the one
// value stored, so odd combinations can be made for tests.
std::vector<std::uint8_t> ExifTiff(const TExifTag& t) {
  std::vector<std::uint8_t> b;
  auto put16 = [&](std::uint32_t v) {
    if (t.BigEndian) {
      b.push_back(static_cast<std::uint8_t>(v >> 8));
      b.push_back(static_cast<std::uint8_t>(v));
    } else {
      Put16(b, v);
    }
  };
  auto put32 = [&](std::uint32_t v) {
    if (t.BigEndian) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      Put32(b, v);
    }
  };
  b.push_back(t.BigEndian ? 'M' : 'I');
  b.push_back(t.BigEndian ? 'M' : 'I');
  put16(42);
  put32(8);  // the first directory follows at once
  put16(2);  // two entries: an unrelated one first, as cameras write the make first
  put16(0x010F);
  put16(2);
  put32(4);
  // Four bytes fit into the entry's value field, so the text stands there itself in place of an
  // offset.
  b.insert(b.end(), {'C', 'a', 'm', 0});
  put16(t.Tag);
  put16(t.Type);
  put32(t.Count);
  // A SHORT fills the first two bytes of the four-byte value field in either byte order, so the
  // padding comes after it.
  put16(t.Value);
  put16(0);
  put32(0);  // no next directory
  return b;
}

// `jpeg` must hold at least its two marker bytes, and identifier plus body may have at most 65533
// bytes, since the segment length is a 16-bit field.
std::vector<std::uint8_t> WithApp1(const std::vector<std::uint8_t>& jpeg,
                                   const std::vector<std::uint8_t>& body, const std::string& identifier) {
  std::vector<std::uint8_t> segment(identifier.begin(), identifier.end());
  segment.insert(segment.end(), body.begin(), body.end());
  // The length counts its own two bytes but not the marker: a 38-byte TIFF block after the 6-byte
  // identifier gives 46. It is stored high byte first, whatever byte order the TIFF block uses.
  const std::size_t length = segment.size() + 2;
  // Written into place: GCC 12 at -O3 takes the growth of a short vector by
  // insert for a write out of its bounds (-Warray-bounds, -Wstringop-overflow).
  std::vector<std::uint8_t> out(jpeg.size() + 4 + segment.size());
  std::copy(jpeg.begin(), jpeg.begin() + 2, out.begin());
  out[2] = 0xFF;
  out[3] = 0xE1;
  out[4] = static_cast<std::uint8_t>(length >> 8);
  out[5] = static_cast<std::uint8_t>(length);
  std::copy(segment.begin(), segment.end(), out.begin() + 6);
  std::copy(jpeg.begin() + 2, jpeg.end(), out.begin() + 6 + static_cast<std::ptrdiff_t>(segment.size()));
  return out;
}

std::vector<std::uint8_t> WithOrientation(const std::vector<std::uint8_t>& jpeg, std::uint16_t value) {
  TExifTag tag;
  tag.Value = value;
  return WithApp1(jpeg, ExifTiff(tag));
}

}  // namespace sv::test
