// Test support for the engine: a fake clock, generated pictures in the file
// formats the engine reads, and data files built from them. Native tests only.
#pragma once

#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "datafile/DataFilePack.h"
#include "engine/Bitmap32.h"
#include "engine/Clock.h"

namespace sv::test {

// Every real-time wait of a test ends after this long at the latest.
inline constexpr std::int64_t kTestWaitMs = 20000;

// Virtual time: sleeps return at once and move the time on.
class TFakeClock : public IClock {
 public:
  std::int64_t NowMs() override {
    std::lock_guard<std::mutex> lock(FMutex);
    return FNowUs / 1000;
  }
  std::int64_t TimeOfDayMs() override {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FTimeOfDayReads;
    return (FTimeOfDayBaseMs + FNowUs / 1000 + FTimeOfDayCalls++ * FTimeOfDayStepMs) % 86400000;
  }
  bool Sleep(std::int64_t ms, TStopSignal& stop) override {
    if (stop.Requested()) return false;
    std::lock_guard<std::mutex> lock(FMutex);
    FSleeps.push_back(ms);
    if (ms > 0) FNowUs += ms * 1000;
    return true;
  }

  std::vector<std::int64_t> Sleeps() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FSleeps;
  }
  void ClearSleeps() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSleeps.clear();
  }
  std::int64_t TimeOfDayReads() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FTimeOfDayReads;
  }
  std::int64_t NowUs() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FNowUs;
  }
  void SetTimeOfDay(std::int64_t baseMs, std::int64_t stepPerCallMs) {
    std::lock_guard<std::mutex> lock(FMutex);
    FTimeOfDayBaseMs = baseMs;
    FTimeOfDayStepMs = stepPerCallMs;
  }

 private:
  std::mutex FMutex;
  std::int64_t FNowUs = 0;
  std::int64_t FTimeOfDayBaseMs = 0;
  std::int64_t FTimeOfDayStepMs = 0;
  std::int64_t FTimeOfDayCalls = 0;
  std::int64_t FTimeOfDayReads = 0;
  std::vector<std::int64_t> FSleeps;
};

// An RGB picture with a recognisable pattern: red across, green down, blue from
// the seed, so that every pixel of a small picture differs from its neighbours.
struct TRgbPicture {
  std::int32_t Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgb;  // R, G, B per pixel, rows top-down

  std::uint32_t Pixel(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* p = &Rgb[3 * (static_cast<std::size_t>(y) * Width + x)];
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
};

inline TRgbPicture MakePattern(std::int32_t w, std::int32_t h, std::uint32_t seed = 1) {
  TRgbPicture p{w, h, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(w) * h)};
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* px = &p.Rgb[3 * (static_cast<std::size_t>(y) * w + x)];
      px[0] = static_cast<std::uint8_t>(w > 1 ? x * 255 / (w - 1) : 0);
      px[1] = static_cast<std::uint8_t>(h > 1 ? y * 255 / (h - 1) : 0);
      px[2] = static_cast<std::uint8_t>((seed * 53 + (x / 8 + y / 8) * 17) & 0xFF);
    }
  return p;
}

// A flat colour: JPEG reproduces it almost exactly, so pixel tests stay simple.
inline TRgbPicture MakeFlat(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  TRgbPicture p{w, h, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(w) * h)};
  for (std::size_t i = 0; i < p.Rgb.size(); i += 3) p.Rgb[i] = r, p.Rgb[i + 1] = g, p.Rgb[i + 2] = b;
  return p;
}

struct TJpegWriteOptions {
  int Quality = 95;
  bool Grayscale = false;
  bool Progressive = false;
};

// A JPEG of w x h pixels of `components` samples each in `colorSpace`;
// `row(y, samples)` fills row y.
template <typename TRowFn>
std::vector<std::uint8_t> EncodeJpegRows(std::int32_t w, std::int32_t h, int components,
                                         J_COLOR_SPACE colorSpace, const TJpegWriteOptions& options,
                                         TRowFn row) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = components;
  info.in_color_space = colorSpace;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.Quality, TRUE);
  if (options.Grayscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  if (options.Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(components) * static_cast<std::size_t>(w));
  while (info.next_scanline < info.image_height) {
    row(static_cast<std::int32_t>(info.next_scanline), samples);
    JSAMPROW rows[1] = {samples.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

inline std::vector<std::uint8_t> EncodeJpeg(const TRgbPicture& p, TJpegWriteOptions options = {}) {
  return EncodeJpegRows(p.Width, p.Height, 3, JCS_RGB, options,
                        [&p](std::int32_t y, std::vector<std::uint8_t>& samples) {
                          const auto first = p.Rgb.begin() + 3 * static_cast<std::ptrdiff_t>(y) * p.Width;
                          std::copy(first, first + 3 * static_cast<std::ptrdiff_t>(p.Width), samples.begin());
                        });
}

// A flat CMYK JPEG of w x h with the given stored channel values (as Adobe's
// writers store them, inverted: 255 means no ink).
inline std::vector<std::uint8_t> EncodeCmykJpeg(std::int32_t w, std::int32_t h,
                                                std::array<std::uint8_t, 4> cmyk) {
  return EncodeJpegRows(w, h, 4, JCS_CMYK, TJpegWriteOptions{98},
                        [&cmyk](std::int32_t, std::vector<std::uint8_t>& samples) {
                          for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = cmyk[i % 4];
                        });
}

inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Patch32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

enum TBmpCompression : std::uint32_t { bcRgb = 0, bcRle8 = 1, bcRle4 = 2, bcBitfields = 3 };

struct TBmpWriteOptions {
  std::uint32_t HeaderSize = 40;  // 12, 40, 52, 56, 64, 108, 124
  std::uint32_t BitCount = 24;
  TBmpCompression Compression = bcRgb;
  bool TopDown = false;
  std::uint32_t ColorsUsed = 0;                            // stored count; 0 means 2^bpp entries are written
  std::uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;  // bit fields
};

// The colour of palette entry i of the test palettes (distinct for every i).
inline std::uint32_t PaletteColor(std::uint32_t i) {
  return ((i * 37u) & 0xFF) << 16 | ((i * 91u + 7) & 0xFF) << 8 | ((255 - i * 13u) & 0xFF);
}

// A bitmap file of `indices` (bpp <= 8) or of `p` (bpp > 8) in the layout that
// `o` asks for; RLE data is written with runs and literal stretches.
inline std::vector<std::uint8_t> EncodeBmp(const TRgbPicture& p, const std::vector<std::uint8_t>& indices,
                                           const TBmpWriteOptions& o) {
  const std::int32_t w = p.Width, h = p.Height;
  std::vector<std::uint8_t> b{'B', 'M'};
  Put32(b, 0);  // file size, patched below
  Put32(b, 0);
  Put32(b, 0);  // pixel offset, patched below
  const bool core = o.HeaderSize == 12;
  Put32(b, o.HeaderSize);
  if (core) {
    Put16(b, static_cast<std::uint32_t>(w));
    Put16(b, static_cast<std::uint32_t>(h));
    Put16(b, 1);
    Put16(b, o.BitCount);
  } else {
    Put32(b, static_cast<std::uint32_t>(w));
    Put32(b, static_cast<std::uint32_t>(o.TopDown ? -h : h));
    Put16(b, 1);
    Put16(b, o.BitCount);
    Put32(b, o.Compression);
    Put32(b, 0);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, o.ColorsUsed);
    Put32(b, 0);
    if (o.HeaderSize >= 52 && o.HeaderSize != 64) {
      Put32(b, o.RedMask);
      Put32(b, o.GreenMask);
      Put32(b, o.BlueMask);
    }
    while (b.size() < 14 + o.HeaderSize) b.push_back(0);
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
  Patch32(b, 10, static_cast<std::uint32_t>(b.size()));

  auto channel = [](std::uint32_t value8, std::uint32_t mask) -> std::uint32_t {
    if (!mask) return 0;
    const int shift = __builtin_ctz(mask);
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
        if (run >= 2 || w - x < 3) {
          b.push_back(static_cast<std::uint8_t>(run));
          const std::uint8_t v = index(x, y);
          b.push_back(four ? static_cast<std::uint8_t>(v << 4 | v) : v);
          x += run;
        } else {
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
    const std::size_t stride = (static_cast<std::size_t>(w) * o.BitCount + 31) / 32 * 4;
    for (std::int32_t row = 0; row < h; ++row) {
      const std::int32_t y = o.TopDown && !core ? row : h - 1 - row;
      std::vector<std::uint8_t> line(stride, 0);
      for (std::int32_t x = 0; x < w; ++x) {
        const std::uint32_t c = p.Pixel(x, y);
        const std::uint32_t r = c >> 16, g = (c >> 8) & 0xFF, bl = c & 0xFF;
        switch (o.BitCount) {
          case 1:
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
  Patch32(b, 2, static_cast<std::uint32_t>(b.size()));
  return b;
}

// A 24-bit bottom-up bitmap of `p`.
inline std::vector<std::uint8_t> EncodeBmp24(const TRgbPicture& p) {
  return EncodeBmp(p, {}, {});
}

// A TIFF block (the body of an Exif segment) whose first directory holds one
// tag: `tag` of `type` with `count` values, the first of which is `value`.
struct TExifTag {
  bool BigEndian = false;
  std::uint16_t Tag = 0x0112;
  std::uint16_t Type = 3;  // SHORT
  std::uint32_t Count = 1;
  std::uint16_t Value = 1;
};

inline std::vector<std::uint8_t> ExifTiff(const TExifTag& t) {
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
  b.insert(b.end(), {'C', 'a', 'm', 0});
  put16(t.Tag);
  put16(t.Type);
  put32(t.Count);
  put16(t.Value);
  put16(0);
  put32(0);  // no next directory
  return b;
}

// `jpeg` with an APP1 segment of `body` (after "Exif\0\0" unless `identifier`
// says otherwise) inserted right after its SOI marker.
inline std::vector<std::uint8_t> WithApp1(const std::vector<std::uint8_t>& jpeg,
                                          const std::vector<std::uint8_t>& body,
                                          const std::string& identifier = std::string("Exif\0\0", 6)) {
  std::vector<std::uint8_t> segment(identifier.begin(), identifier.end());
  segment.insert(segment.end(), body.begin(), body.end());
  const std::size_t length = segment.size() + 2;
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(),
             {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// `jpeg` tagged with Exif orientation `value`.
inline std::vector<std::uint8_t> WithOrientation(const std::vector<std::uint8_t>& jpeg, std::uint16_t value) {
  TExifTag tag;
  tag.Value = value;
  return WithApp1(jpeg, ExifTiff(tag));
}

// A data file in `path` with the given pictures, after `settings`.
inline void WriteDataFile(const std::string& path, const SaverSettings& settings,
                          const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& pictures) {
  TDataFilePack pack;
  pack.Settings = settings;
  for (const auto& [name, payload] : pictures) pack.Pictures.push_back({name, payload});
  pack.WriteTo(path);
}

// Settings with every effect off, directory order, "Original", interval 0.
inline SaverSettings PlainSettings() {
  SaverSettings s = DefaultSettings();
  s.EffectFlags.fill(0);
  s.IntervalSeconds = 0;
  s.SequenceMode = 1;
  s.ImageSizeMode = 1;
  s.BackgroundColor = 0;
  return s;
}

}  // namespace sv::test
