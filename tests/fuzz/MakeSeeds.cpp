// Writes the seed corpora of the fuzz targets: small, valid inputs of every
// kind each target reads, so that fuzzing starts from the formats' working
// paths instead of having to discover a file header byte by byte.
//
//   fuzz_make_seeds OUT-DIR
// creates OUT-DIR/{bmp,jpeg,mpeg,datafile,drawframe}/ with one file per seed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/DataFilePack.h"
#include "datafile/SaverDataFile.h"
#include "engine/ByteWriter.h"
#include "tests/support/PictureFiles.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// A smooth gradient with a diagonal band: every row and column differs, so a
// decoder that swaps rows or channels gives a different picture. With `noisy`,
// a fixed noise on top gives the JPEG coder's entropy stage real work.
sv::test::TRgbPicture TestPicture(int w, int h, bool noisy = false) {
  sv::test::TRgbPicture p{w, h, TBytes(3 * static_cast<std::size_t>(w) * h)};
  std::uint32_t noise = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t r = static_cast<std::uint32_t>(255 * x / (w > 1 ? w - 1 : 1));
      std::uint32_t g = static_cast<std::uint32_t>(255 * y / (h > 1 ? h - 1 : 1));
      std::uint32_t b = ((x + y) / 4) % 2 ? 200 : 40;
      std::uint32_t v = r << 16 | g << 8 | b;
      if (noisy) {
        noise = noise * 1103515245u + 12345u;
        v ^= noise >> 8 & 0x3F3F3F;
      }
      std::uint8_t* px = &p.Rgb[3 * (static_cast<std::size_t>(y) * w + x)];
      px[0] = static_cast<std::uint8_t>(v >> 16);
      px[1] = static_cast<std::uint8_t>(v >> 8);
      px[2] = static_cast<std::uint8_t>(v);
    }
  return p;
}

struct TBmpShape {
  int Width, Height, Bpp;
  std::uint32_t Compression;  // 0 BI_RGB, 1 BI_RLE8, 2 BI_RLE4, 3 BI_BITFIELDS
  std::uint32_t HeaderSize;   // 12, 40, 52, 56, 64, 108, 124
  bool TopDown;
  std::uint32_t PaletteUsed;  // biClrUsed; 0 means 2^bpp
};

// Palette indices for the shape: runs of nine equal pixels, at 4 bits of two
// colours in turn, and three changing pixels at the start of the second row,
// so that RLE writes runs and absolute stretches alike.
TBytes Indices(const TBmpShape& s) {
  const std::uint32_t colors = s.PaletteUsed ? s.PaletteUsed : 1u << std::min(s.Bpp, 8);
  const bool rle = s.Compression == sv::test::bcRle8 || s.Compression == sv::test::bcRle4;
  TBytes indices(static_cast<std::size_t>(s.Width) * s.Height);
  for (int y = 0; y < s.Height; ++y)
    for (int x = 0; x < s.Width; ++x) {
      std::uint32_t v;
      if (!rle)
        v = s.Bpp == 1 ? (x + y) % 3 == 0 : s.Bpp == 4 ? x + y : x + 3 * y;
      else if (y == s.Height - 2 && x < 3 && s.Width > 4)
        v = static_cast<std::uint32_t>(x + 1);
      else
        v = static_cast<std::uint32_t>(x / 9 + y + (s.Bpp == 4 ? x % 2 : 0));
      indices[static_cast<std::size_t>(y) * s.Width + x] = static_cast<std::uint8_t>(v % colors);
    }
  return indices;
}

TBytes MakeBmp(const TBmpShape& s) {
  sv::test::TBmpWriteOptions o;
  o.HeaderSize = s.HeaderSize;
  o.BitCount = static_cast<std::uint32_t>(s.Bpp);
  o.Compression = static_cast<sv::test::TBmpCompression>(s.Compression);
  o.TopDown = s.TopDown;
  o.ColorsUsed = s.PaletteUsed;
  if (s.Compression == sv::test::bcBitfields) {
    if (s.Bpp == 16) {
      o.RedMask = 0xF800, o.GreenMask = 0x07E0, o.BlueMask = 0x001F;
    } else {
      o.RedMask = 0x00FF0000, o.GreenMask = 0x0000FF00, o.BlueMask = 0x000000FF;
    }
  }
  return sv::test::EncodeBmp(TestPicture(s.Width, s.Height), Indices(s), o);
}

struct TJpegShape {
  int Width, Height, Quality;
  bool Gray, Progressive, Subsample420, Restart, Noisy;
};

TBytes MakeJpeg(const TJpegShape& s) {
  sv::test::TJpegWriteOptions o;
  o.Quality = s.Quality;
  o.Grayscale = s.Gray;
  o.Progressive = s.Progressive;
  o.FullChroma = !s.Subsample420;
  o.RestartRows = s.Restart ? 1 : 0;
  return sv::test::EncodeJpeg(TestPicture(s.Width, s.Height, s.Noisy), o);
}

// MPEG audio frames made by hand: a valid header followed by side information
// and main data. All-zero side information decodes as silence; the pattern
// bytes after it give the Huffman decoder real work.
TBytes MakeMpegFrames(int version, int layer, int bitrateIndex, int channelMode, int frames, bool pattern) {
  // version: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5 (the header's two bits).
  static const int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  const int rate = version == 3 ? 44100 : version == 2 ? 22050 : 11025;
  const int kbps = kBitrates[version == 3 ? 0 : 1][layer - 1][bitrateIndex];
  int length;
  if (layer == 1)
    length = (12 * kbps * 1000 / rate) * 4;
  else if (layer == 3 && version != 3)
    length = 72 * kbps * 1000 / rate;
  else
    length = 144 * kbps * 1000 / rate;
  TBytes out;
  std::uint32_t noise = 777;
  for (int f = 0; f < frames; ++f) {
    out.push_back(0xFF);
    out.push_back(static_cast<std::uint8_t>(0xE0 | version << 3 | (4 - layer) << 1 | 1));  // no CRC
    out.push_back(static_cast<std::uint8_t>(bitrateIndex << 4 | 0 << 2));  // first rate, no padding
    out.push_back(static_cast<std::uint8_t>(channelMode << 6));
    for (int i = 4; i < length; ++i) {
      std::uint8_t v = 0;
      if (pattern && i > 40) {
        noise = noise * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(noise >> 16);
      }
      out.push_back(v);
    }
  }
  return out;
}

TBytes WithId3v2(const TBytes& audio) {
  TBytes out = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  // One TIT2 frame of 10 bytes of text.
  out.insert(out.end(),
             {'T', 'I', 'T', '2', 0, 0, 0, 10, 0, 0, 0, 'S', 'l', 'i', 'd', 'e', 's', 'h', 'o', 'w'});
  out.insert(out.end(), audio.begin(), audio.end());
  return out;
}

void Write(const std::filesystem::path& dir, const std::string& name, const TBytes& bytes) {
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
}

sv::TPackItem Item(const std::string& name, TBytes payload) {
  sv::TPackItem item;
  item.FileName = name;
  item.Payload = std::move(payload);
  return item;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT-DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  for (const char* sub : {"bmp", "jpeg", "mpeg", "datafile", "drawframe"})
    std::filesystem::create_directories(root / sub);

  const TBmpShape bmps[] = {
      {35, 39, 24, 0, 40, false, 0}, {35, 39, 24, 0, 40, true, 0},    {17, 9, 32, 0, 40, false, 0},
      {17, 9, 32, 3, 40, false, 0},  {17, 9, 16, 0, 40, false, 0},    {17, 9, 16, 3, 40, true, 0},
      {17, 9, 16, 3, 56, false, 0},  {13, 11, 8, 0, 40, false, 0},    {13, 11, 8, 0, 40, false, 37},
      {13, 11, 4, 0, 40, false, 0},  {13, 11, 4, 0, 40, false, 5},    {21, 7, 1, 0, 40, false, 0},
      {21, 7, 1, 0, 12, false, 0},   {13, 11, 8, 0, 12, false, 0},    {13, 11, 24, 0, 12, false, 0},
      {23, 6, 8, 1, 40, false, 0},   {23, 6, 4, 2, 40, false, 0},     {23, 6, 8, 1, 40, false, 20},
      {13, 11, 24, 0, 52, false, 0}, {13, 11, 32, 3, 64, false, 0},   {13, 11, 24, 0, 108, false, 0},
      {13, 11, 32, 3, 108, true, 0}, {13, 11, 8, 0, 124, false, 0},   {13, 11, 24, 0, 124, true, 0},
      {1, 1, 24, 0, 40, false, 0},   {152, 112, 24, 0, 40, false, 0},
  };
  int n = 0;
  for (const TBmpShape& s : bmps) {
    char name[96];
    std::snprintf(name, sizeof name, "bmp-%02d-%dx%d-%dbpp-c%u-h%u%s.bmp", n++, s.Width, s.Height, s.Bpp,
                  s.Compression, s.HeaderSize, s.TopDown ? "-topdown" : "");
    Write(root / "bmp", name, MakeBmp(s));
  }

  const TJpegShape jpegs[] = {
      {35, 39, 90, false, false, true, false, false},  {64, 48, 90, false, false, false, false, true},
      {33, 17, 75, true, false, false, false, false},  {40, 30, 90, false, true, true, false, false},
      {48, 40, 50, false, false, true, true, true},    {152, 112, 90, false, false, true, false, false},
      {161, 121, 90, false, false, true, false, true}, {8, 8, 100, false, false, false, false, false},
  };
  n = 0;
  for (const TJpegShape& s : jpegs) {
    char name[96];
    std::snprintf(name, sizeof name, "jpeg-%02d-%dx%d-q%d%s%s%s%s.jpg", n++, s.Width, s.Height, s.Quality,
                  s.Gray ? "-gray" : "", s.Progressive ? "-progressive" : "",
                  s.Subsample420 ? "-420" : "-444", s.Restart ? "-restart" : "");
    Write(root / "jpeg", name, MakeJpeg(s));
  }

  Write(root / "mpeg", "mpeg1-l3-128k-stereo-silent.mp3", MakeMpegFrames(3, 3, 9, 0, 4, false));
  Write(root / "mpeg", "mpeg1-l3-64k-mono-pattern.mp3", MakeMpegFrames(3, 3, 5, 3, 4, true));
  Write(root / "mpeg", "mpeg1-l3-joint-pattern-id3.mp3", WithId3v2(MakeMpegFrames(3, 3, 9, 1, 3, true)));
  Write(root / "mpeg", "mpeg2-l3-32k-mono-pattern.mp3", MakeMpegFrames(2, 3, 4, 3, 4, true));
  Write(root / "mpeg", "mpeg25-l3-16k-mono.mp3", MakeMpegFrames(0, 3, 2, 3, 4, true));
  Write(root / "mpeg", "mpeg1-l2-128k-stereo-pattern.mp3", MakeMpegFrames(3, 2, 8, 0, 3, true));
  Write(root / "mpeg", "mpeg1-l1-128k-mono-pattern.mp3", MakeMpegFrames(3, 1, 4, 3, 3, true));

  // Data files: the readers' and the frame loop's inputs, from the authoring
  // side's own packer so that the layout is the real one.
  const TBytes bmp = MakeBmp({35, 39, 24, 0, 40, false, 0});
  const TBytes bmp8 = MakeBmp({23, 6, 8, 1, 40, false, 0});
  const TBytes jpeg = MakeJpeg({35, 39, 90, false, false, true, false, false});
  const TBytes jpegLarge = MakeJpeg({320, 240, 80, false, false, true, false, true});
  const TBytes mp3 = MakeMpegFrames(3, 3, 9, 0, 2, true);
  std::vector<std::pair<std::string, sv::TDataFilePack>> packs;
  {
    sv::TDataFilePack p;
    p.Pictures = {Item("photo.jpg", jpeg), Item("plan.bmp", bmp)};
    packs.emplace_back("two-pictures-original", p);
  }
  {
    sv::TDataFilePack p;
    p.Settings.ImageSizeMode = 0;
    p.Settings.SequenceMode = 0;
    p.Settings.BackgroundColor = 0x00204080;
    p.Pictures = {Item("A.JPG", jpegLarge), Item("b.bmp", bmp8), Item("c.Jpg", jpeg)};
    p.Sounds = {Item("song.mp3", mp3)};
    packs.emplace_back("three-pictures-fit-random-sound", p);
  }
  {
    sv::TDataFilePack p;
    for (auto& flag : p.Settings.EffectFlags) flag = 0;
    p.Settings.EffectFlags[sv::efSlideDown] = 1;
    p.Settings.EffectFlags[sv::efDissolveLarge] = 1;
    p.Pictures = {Item("x.bmp", bmp), Item("y.jpeg", jpeg), Item("z.jpg ", jpeg)};
    p.Sounds = {Item("first.wav", bmp), Item("Song.Mp3  ", mp3)};
    packs.emplace_back("two-effects-odd-names-two-sounds", p);
  }
  {
    sv::TDataFilePack p;
    packs.emplace_back("no-pictures", p);
  }
  for (const auto& [name, pack] : packs) {
    TBytes bytes = pack.Bytes();
    Write(root / "datafile", name + ".vyr", bytes);
    Write(root / "drawframe", name + ".vyr", bytes);
  }
  // Files just outside the layout: one byte short of the counts, and a
  // directory whose entries point past the end.
  {
    TBytes bytes = packs[0].second.Bytes();
    TBytes shortFile(bytes.begin(), bytes.begin() + sv::kDirectoryOffset - 1);
    Write(root / "datafile", "short-counts.vyr", shortFile);
    TBytes past = bytes;
    sv::Patch32(past, sv::kDirectoryOffset + 4, static_cast<std::uint32_t>(bytes.size()));
    Write(root / "datafile", "payload-past-end.vyr", past);
    Write(root / "drawframe", "payload-past-end.vyr", past);
  }
  return 0;
}
