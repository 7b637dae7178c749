// slidepack create over the pictures people have: every input format, camera
// orientation, fitting, padding, folders, and the same bytes on any number of
// threads. The pictures are made here with each format's own library.
#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <utime.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "datafile/DataFile.h"
#include "engine/Bitmap32.h"
#include "engine/Decoders.h"
#include "engine/Frame.h"
#include "tests/support/FakeSystem.h"
#include "tools/slidepack/Prepare.h"
#include "tools/slidepack/ReferenceResize.h"
#include "tools/slidepack/Slidepack.h"
#include "tools/slidepack/TestPictures.h"

namespace sv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What one run in this process left behind: its exit code and both output streams as text, so that
// a test can check messages without starting the program.
struct TResult {
  int Code;
  std::string Out, Err;
};

// Calls the command function directly, so the arguments begin with the subcommand ("create",
// "info") and no program name goes before it.
TResult RunTool(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = SlidepackCommand(args, out, err);
  return {code, out.str(), err.str()};
}

using TRgb = std::array<std::uint8_t, 3>;

// ---- pictures in each format ----

std::vector<std::uint8_t> PngOf(int w, int h, const std::vector<std::uint8_t>& pixels, png_uint_32 format,
                                const std::vector<std::uint8_t>& colormap = {}) {
  png_image image;
  // libpng's simplified interface wants the structure zeroed before its version is set; the fields
  // not filled in below rely on those zeros.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  // A colour map entry is three bytes, so the six bytes of the two-colour picture below count as 2
  // entries. With no colour map the count is 0 and a null pointer is passed.
  image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 3);
  png_alloc_size_t size = 0;
  // The first call gets no buffer and only reports the size needed; the second, with a buffer of
  // that size, does the writing. A row stride of 0 means rows packed without gaps.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                                        colormap.empty() ? nullptr : colormap.data()));
  std::vector<std::uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0,
                                        colormap.empty() ? nullptr : colormap.data()));
  // The second call sets the size to the bytes really written, so the buffer is trimmed to that.
  bytes.resize(size);
  return bytes;
}

// The output callback for giflib: appends each block to the vector that was handed to EGifOpen as
// user data. Returning the full count reports that nothing was lost.
int WriteGifBytes(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

// Frames of palette indices over a four-colour palette (red, green, blue,
// white); index 3 of the first frame is transparent.
std::vector<std::uint8_t> GifOf(int w, int h, const std::vector<std::vector<std::uint8_t>>& frames) {
  std::vector<std::uint8_t> out;
  int error = 0;
  // The encoder keeps the address of the vector and writes to it until it is closed, so the vector
  // must outlive it.
  GifFileType* gif = EGifOpen(&out, WriteGifBytes, &error);
  EXPECT_NE(gif, nullptr);
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // giflib takes only colour counts that are a power of two; four entries match the colour
  // resolution of 2 bits given to the screen descriptor.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Graphics control blocks belong to GIF89a. The version must be chosen before the screen
  // descriptor, because the file header is written along with it.
  EGifSetGifVersion(gif, true);
  EXPECT_EQ(EGifPutScreenDesc(gif, w, h, 2, 0, map), GIF_OK);
  for (const auto& frame : frames) {
    // The low bit of the first byte turns transparency on; the next two bytes are the delay in
    // hundredths of a second, low byte first, so 10 and 0 make 10. The block applies to the image
    // after it, so it is written again before each frame.
    GifByteType control[4] = {1, 10, 0, 3};  // transparent index 3, 0.1 s
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr), GIF_OK);
    for (int y = 0; y < h; ++y)
      EGifPutLine(gif, const_cast<GifPixelType*>(frame.data() + static_cast<std::size_t>(y) * w), w);
  }
  // Closing writes the GIF trailer, so the vector is a whole file only after this call. The
  // palette is freed apart from it, because the encoder works on its own copy.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// An RGBA TIFF (LZW) written by libtiff into a file.
void WriteTiff(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  // A failed assertion leaves only this helper, not the test that called it.
  ASSERT_NE(tiff, nullptr);
  // libtiff needs the layout tags set before the first scanline is written.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // RGB accounts for three of the four samples; this tag explains the fourth as alpha that has not
  // been multiplied into the colours.
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  for (int y = 0; y < h; ++y)
    TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(rgba.data() + static_cast<std::size_t>(y) * w * 4), y,
                      0);
  TIFFClose(tiff);
}

// Encodes a test picture with libwebp, either exactly or at quality 90, so that both kinds of WebP
// stream are covered.
std::vector<std::uint8_t> WebpOf(const TTestPicture& p, bool lossless) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (lossless) {
    std::vector<std::uint8_t> rgba;
    // The lossless encoder called here takes four bytes a pixel, so an opaque alpha is added after
    // every RGB triple and the stride becomes four times the width.
    for (std::size_t i = 0; i < p.Rgb.size(); i += 3)
      rgba.insert(rgba.end(), {p.Rgb[i], p.Rgb[i + 1], p.Rgb[i + 2], 255});
    size = WebPEncodeLosslessRGBA(rgba.data(), p.Width, p.Height, p.Width * 4, &data);
  } else {
    size = WebPEncodeRGB(p.Rgb.data(), p.Width, p.Height, p.Width * 3, 90, &data);
  }
  // The buffer belongs to libwebp: it is copied out first and then released with the library's own
  // function.
  std::vector<std::uint8_t> out(data, data + size);
  WebPFree(data);
  return out;
}

// An APP1 Exif segment (little-endian TIFF) with an orientation tag and, when
// given, a DateTimeOriginal, put right after the JPEG's SOI marker.
std::vector<std::uint8_t> WithExif(std::vector<std::uint8_t> jpeg, int orientation,
                                   const std::string& date = {}) {
  // The header: "II" for little-endian, the number 42, and the first directory at offset 8.
  // Offsets inside the block count from its first byte, not from the start of the JPEG.
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](unsigned v) { tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
  const bool dated = !date.empty();
  // The number of entries in the first directory: the orientation, and with a date also the
  // pointer to the Exif directory.
  u16(dated ? 2 : 1);
  // A directory entry is 12 bytes: tag, type, count, value. Type 3 is a 16-bit number, so the
  // value fills only half of its four bytes and a zero fills the rest.
  u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
  // Where the Exif directory starts: 8 header bytes, 2 for the count, two entries of 12 and 4 for
  // the next-directory offset make 38. The sum assumes both entries, so it is used only with a
  // date.
  const unsigned exifAt = 8 + 2 + 12 * 2 + 4;
  if (dated) u16(0x8769), u16(4), u32(1), u32(exifAt);
  u32(0);
  if (dated) {
    u16(1);
    // Type 2 is text, and its 20 bytes include the closing zero, so the date must be exactly 19
    // characters, as in "2020:01:01 10:00:00". It does not fit in the entry and lies right behind
    // this directory, at 38 + 2 + 12 + 4 = 56.
    u16(0x9003), u16(2), u32(20), u32(exifAt + 2 + 12 + 4);
    u32(0);
    tiff.insert(tiff.end(), date.begin(), date.end());
    tiff.push_back(0);
  }
  // The two zeros after the marker hold the place of the segment length, which is known only once
  // the TIFF block has been added.
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The length counts itself but not the two marker bytes, and is stored high byte first, unlike
  // the TIFF numbers. Without a date the segment is 36 bytes and the length 34; with one, 86 and
  // 84.
  app1[2] = static_cast<std::uint8_t>((app1.size() - 2) >> 8);
  app1[3] = static_cast<std::uint8_t>(app1.size() - 2);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// Picks the decoder by the stored name rather than by the bytes, so a payload stored under the
// wrong extension shows up as a wrong picture or a failure in the tests.
TBitmap32 DecodeStored(const std::vector<std::uint8_t>& payload, const std::string& name) {
  TBitmap32 picture;
  if (IsJpegName(name))
    DecodeJpeg(
        payload, [](TSize) { return 1; }, picture);
  else
    DecodeBmp(payload, picture);
  return picture;
}

// Pixels are packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the casts drop
// the higher bits.
TRgb At(const TBitmap32& b, int x, int y) {
  const std::uint32_t p = b.Pixel(x, y);
  return {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
}

// Compares channel by channel, with the tolerance itself still allowed: at 12, a value of 243
// matches 255 and 242 does not. The slack is for the loss that JPEG brings.
bool Near(TRgb a, TRgb b, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  return true;
}

struct TStored {
  std::string Name;
  std::vector<std::uint8_t> Payload;
};

// Reads the entries by index, so the vector keeps the order of the data file and the tests can
// check order as well as contents.
std::vector<TStored> StoredPictures(const std::string& vyr) {
  std::vector<TStored> out;
  TFileStream file = TFileStream::OpenRead(vyr);
  for (std::int32_t i = 0; i < ReadImageCount(vyr); ++i) {
    MediaEntry e = ReadMediaEntry(file, i);
    out.push_back({e.FileName.Text(), ReadPayload(file, e)});
  }
  return out;
}

// googletest builds a new fixture for each test, so the tests do not share a folder and may use
// the same file names.
class PhotosTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string path = FDir.File(name);
    WriteWholeFile(path, bytes);
    return path;
  }
  TTempDir FDir;
};

// Quadrants of distinct colours, so that every turn and mirror shows.
TTestPicture Quadrants(int w, int h) {
  // Clockwise from the top left: red, green, light grey, blue. The halves are integer divisions,
  // so 40x30 splits at x = 20 and y = 15.
  TTestPicture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.Set(x, y,
            x < w / 2 ? (y < h / 2 ? TRgb{220, 30, 30} : TRgb{30, 30, 220})
                      : (y < h / 2 ? TRgb{30, 200, 30} : TRgb{230, 230, 230}));
  return p;
}

// Runs one folder through create with one and with eight threads, then checks the summary, the
// stored order, the untouched payloads and the decoded colours, and last runs the built program
// itself.
TEST_F(PhotosTest, AFolderOfMixedPicturesBecomesOneDataFile) {
  const std::string dir = FDir.File("photos");
  ASSERT_TRUE(MakeDirectory(dir));
  ASSERT_TRUE(MakeDirectory(dir + "/2026"));
  auto put = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteWholeFile(dir + "/" + name, bytes);
  };
  // Kept in a variable because the stored payload is later compared with it byte for byte.
  const std::vector<std::uint8_t> small = EncodeJpeg(MakeTestPicture(pkCaption, 152, 112));
  put("IMG_2.JPG", small);
  put("IMG_10.jpeg", EncodeJpeg(MakeTestPicture(pkGradient, 4000, 3000), {92}));
  put("IMG_3.jpg", WithExif(EncodeJpeg(Quadrants(40, 30), {95}), 6));
  put("progressive grey.jpg", EncodeJpeg(MakeTestPicture(pkChecker, 90, 60), {85, true, true}));
  // Half-transparent blue over the data file's background, red.
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 35 * 39; ++i) rgba.insert(rgba.end(), {0, 0, 255, 128});
  put("alpha.png", PngOf(35, 39, rgba, PNG_FORMAT_RGBA));
  std::vector<std::uint8_t> indices(64 * 48);
  // The left 32 columns use colour map entry 0 and the rest entry 1.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i % 64 < 32 ? 0 : 1;
  put("palette.png", PngOf(64, 48, indices, PNG_FORMAT_RGB_COLORMAP, {10, 200, 10, 250, 250, 0}));
  // Two frames; the first is green with a transparent left half.
  std::vector<std::uint8_t> first(50 * 20), second(50 * 20, 2);
  // Index 3 is transparent and 1 is green, while the second frame is blue all over, so blue in the
  // result would mean that the wrong frame was taken.
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = i % 50 < 25 ? 3 : 1;
  put("anim.gif", GifOf(50, 20, {first, second}));
  put("lossy.webp", WebpOf(MakeTestPicture(pkBars, 80, 40), false));
  put("lossless.webp", WebpOf(MakeTestPicture(pkBars, 80, 40), true));
  put("2026/screen.bmp", EncodeBmp(MakeTestPicture(pkBars, 33, 17)));
  // Opaque magenta on the left, transparent on the right.
  std::vector<std::uint8_t> tiff;
  // The transparent half carries the same magenta in its colour bytes, so a reader that ignored
  // alpha would show magenta there and not the background.
  for (int i = 0; i < 40 * 30; ++i)
    tiff.insert(tiff.end(), {200, 0, 200, std::uint8_t(i % 40 < 20 ? 255 : 0)});
  WriteTiff(dir + "/scan.tiff", 40, 30, tiff);
  put("notes.txt", {'h', 'i', '\n'});
  // The name ends like a JPEG's but the bytes are none, so a successful run that counts 11
  // pictures shows the file was passed over.
  put(".hidden.jpg", {0, 1, 2});

  const std::string one = FDir.File("one.vyr"), eight = FDir.File("eight.vyr");
  for (const auto& [vyr, jobs] : {std::pair{one, "1"}, std::pair{eight, "8"}}) {
    TResult r = RunTool(
        {"create", vyr, "--fit", "1920x1080", "--background", "#FF0000", "--recursive", "--jobs", jobs, dir});
    ASSERT_EQ(r.Code, kExitOk) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("wrote " + vyr + ": 11 pictures, 0 sounds"));
    // Scaled: IMG_10. Kept: IMG_2, the progressive grey JPEG and the BMP. Converted: the PNG, GIF,
    // WebP and TIFF pictures, six in all, and IMG_3, which has to be turned.
    EXPECT_THAT(r.Out, HasSubstr("1 scaled down, 7 converted, 3 kept as they were"));
    // 4000x3000 in a box of 1920x1080 is limited by its height: 1080 / 3000 = 0.36, and 4000 *
    // 0.36 = 1440.
    EXPECT_THAT(r.Out, HasSubstr("largest picture: \"IMG_10.jpg\", 1440x1080"));
  }
  EXPECT_EQ(ReadWholeFile(one), ReadWholeFile(eight));

  // Natural order by the path below the folder; every JPEG under a .jpg name.
  const std::vector<TStored> stored = StoredPictures(one);
  std::vector<std::string> names;
  for (const TStored& s : stored) names.push_back(s.Name);
  // The folder name 2026 takes part in the sorting but not in the stored name, which is why
  // screen.bmp comes first. Case is ignored, and the numbers compare by value, so 2, 3, 10.
  EXPECT_EQ(names, (std::vector<std::string>{"screen.bmp", "alpha.jpg", "anim.jpg", "IMG_2.JPG", "IMG_3.jpg",
                                             "IMG_10.jpg", "lossless.jpg", "lossy.jpg", "palette.jpg",
                                             "progressive grey.jpg", "scan.jpg"}));
  // The lines below index up to 10, so a wrong count has to end the test here.
  ASSERT_EQ(stored.size(), 11u);
  EXPECT_EQ(stored[0].Payload, ReadWholeFile(dir + "/2026/screen.bmp"));
  EXPECT_EQ(stored[3].Payload, small);
  EXPECT_EQ(stored[9].Payload, ReadWholeFile(dir + "/progressive grey.jpg"));

  // Decoded in stored order, so an index means the same picture in names, stored and shown.
  std::vector<TBitmap32> shown;
  for (const TStored& s : stored) shown.push_back(DecodeStored(s.Payload, s.Name));
  const TRgb red{255, 0, 0}, green{0, 255, 0};
  // Blue at half over red, as libpng composes it (in linear light).
  const TRgb mixed = At(shown[1], 17, 19);
  // An even mix in linear light lands near 188 in both red and blue. The bounds ask for nearly
  // equal red and blue and almost no green, with room for JPEG loss.
  EXPECT_TRUE(mixed[1] < 16 && std::abs(mixed[0] - mixed[2]) < 16 && mixed[0] > 110 && mixed[0] < 200)
      << int(mixed[0]) << "," << int(mixed[1]) << "," << int(mixed[2]);
  EXPECT_TRUE(Near(At(shown[2], 5, 10), red, 12));     // the GIF's transparent half
  EXPECT_TRUE(Near(At(shown[2], 45, 10), green, 12));  // its first frame, not the blue second
  // Orientation 6: the stored picture is turned a quarter clockwise.
  ASSERT_EQ(shown[4].Width(), 30);
  ASSERT_EQ(shown[4].Height(), 40);
  // After a quarter turn clockwise the bottom left (blue) is at the top left, the top left (red)
  // at the top right, the bottom right (light grey) at the bottom left and the top right (green)
  // at the bottom right.
  EXPECT_TRUE(Near(At(shown[4], 3, 3), TRgb{30, 30, 220}, 20));
  EXPECT_TRUE(Near(At(shown[4], 26, 3), TRgb{220, 30, 30}, 20));
  EXPECT_TRUE(Near(At(shown[4], 3, 36), TRgb{230, 230, 230}, 20));
  EXPECT_TRUE(Near(At(shown[4], 26, 36), TRgb{30, 200, 30}, 20));
  EXPECT_EQ(shown[5].Width(), 1440);
  EXPECT_EQ(shown[5].Height(), 1080);
  for (int k : {6, 7}) {  // bars: white, then yellow
    EXPECT_TRUE(Near(At(shown[k], 4, 20), TRgb{255, 255, 255}, 16)) << names[k];
    EXPECT_TRUE(Near(At(shown[k], 14, 20), TRgb{255, 255, 0}, 16)) << names[k];
  }
  EXPECT_TRUE(Near(At(shown[10], 5, 15), TRgb{200, 0, 200}, 16));
  EXPECT_TRUE(Near(At(shown[10], 35, 15), red, 16));
  EXPECT_TRUE(Near(At(shown[8], 10, 10), TRgb{10, 200, 10}, 12));
  EXPECT_TRUE(Near(At(shown[8], 50, 10), TRgb{250, 250, 0}, 12));

  TResult info = RunTool({"info", one});
  EXPECT_EQ(info.Code, kExitOk);
  EXPECT_THAT(info.Out, Not(HasSubstr("cannot be shown")));
  // Goes through a shell, hence the quotes around the paths. The time limit turns a hang into a
  // non-zero exit status.
  const std::string render = "timeout 120 '" SLIDEPACK_EXE "' render '" + one +
                             "' --size 1366x768 --frames 10 '" + FDir.File("frame") + "' >/dev/null 2>&1";
  int status = std::system(render.c_str());
  // std::system returns a wait status here, and its exit code means something only if the process
  // ended by itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The program itself: no progress line when its messages go to a file.
  const std::string log = FDir.File("create.log");
  status = std::system(("timeout 120 '" SLIDEPACK_EXE "' create '" + FDir.File("p.vyr") + "' --recursive '" +
                        dir + "' >/dev/null 2>'" + log + "'")
                           .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(ReadWholeFile(log).empty());
}

TEST_F(PhotosTest, EveryOrientationComesOutUpright) {
  // Where the stored top-left (red) and top-right (green) quadrants show.
  enum { TL, TR, BL, BR };
  // Orientations run from 1 to 8, so entry 0 is only a filler. Two corners are enough, as no two
  // orientations share the same pair: for 6, red shows at the top right and green at the bottom
  // right.
  const int redAt[9] = {0, TL, TR, BR, BL, TL, TR, BR, BL};
  const int greenAt[9] = {0, TR, TL, BL, BR, BL, BR, TR, TL};
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(Quadrants(44, 20), {95});
  std::vector<std::string> args = {"create", FDir.File("o.vyr")};
  // The command and the output take the first two places, so the picture with orientation o is
  // args[1 + o].
  for (int o = 1; o <= 8; ++o) args.push_back(Put("o" + std::to_string(o) + ".jpg", WithExif(jpeg, o)));
  TResult r = RunTool(args);
  ASSERT_EQ(r.Code, kExitOk) << r.Err;
  const std::vector<TStored> stored = StoredPictures(args[1]);
  ASSERT_EQ(stored.size(), 8u);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    const TBitmap32 b = DecodeStored(stored[o - 1].Payload, stored[o - 1].Name);
    // Orientations 5 to 8 swap the axes, so 44x20 becomes 20x44.
    ASSERT_EQ(b.Width(), o >= 5 ? 20 : 44);
    ASSERT_EQ(b.Height(), o >= 5 ? 44 : 20);
    // Samples two pixels in from the edges, well inside a quadrant even on the side of 20, where a
    // quadrant is 10 wide.
    auto corner = [&](int which) {
      return At(b, which == TL || which == BL ? 2 : b.Width() - 3,
                which == TL || which == TR ? 2 : b.Height() - 3);
    };
    EXPECT_TRUE(Near(corner(redAt[o]), TRgb{220, 30, 30}, 24));
    EXPECT_TRUE(Near(corner(greenAt[o]), TRgb{30, 200, 30}, 24));
    // Only an upright JPEG is kept as it was; the turned ones carry no tag.
    EXPECT_EQ(stored[o - 1].Payload == ReadWholeFile(args[1 + o]), o == 1);
  }
  // --as-is keeps them all with their tags, for the saver to turn.
  args.insert(args.begin() + 2, {"--as-is", "--force"});
  ASSERT_EQ(RunTool(args).Code, kExitOk);
  const std::vector<TStored> kept = StoredPictures(args[1]);
  for (int o = 1; o <= 8; ++o) EXPECT_EQ(kept[o - 1].Payload, ReadWholeFile(args[3 + o])) << o;
  EXPECT_THAT(RunTool({"create", FDir.File("png.vyr"), "--as-is",
                       Put("a.png", PngOf(4, 4, std::vector<std::uint8_t>(48, 7), PNG_FORMAT_RGB))})
                  .Err,
              HasSubstr("--as-is stores JPEG and BMP pictures only"));
}

// With --pad every picture fills a canvas of the box's shape, so that the
// saver's per-axis squeeze and "Fit to screen" stretch keep its proportions.
TEST_F(PhotosTest, PaddedPicturesKeepTheirProportionsOnEverySixteenByNineScreen) {
  struct TShape {
    const char* Name;
    int W, H;
  };
  const TShape shapes[] = {{"four-three", 2000, 1500}, {"three-two", 1800, 1200}, {"portrait", 1200, 1800}};
  for (const TShape& shape : shapes) {
    TTestPicture p(shape.W, shape.H);
    for (int y = 0; y < shape.H; ++y)
      for (int x = 0; x < shape.W; ++x) p.Set(x, y, {240, 240, 240});
    const std::string vyr = FDir.File(std::string(shape.Name) + ".vyr");
    const std::string photo = Put(std::string(shape.Name) + ".jpg", EncodeJpeg(p));
    // The picture is light and the background black, so the padding can be told from the picture
    // by brightness. The 2000x1500 one takes up 1440x1080 of a 1920x1080 canvas.
    TResult r = RunTool({"create", vyr, "--fit", "1920x1080", "--pad", "--background", "#000000", photo});
    ASSERT_EQ(r.Code, kExitOk) << r.Err;
    const std::vector<TStored> stored = StoredPictures(vyr);
    for (TSize screen : {TSize{1366, 768}, TSize{1920, 1080}, TSize{3840, 2160}})
      for (std::int32_t mode : {0, 1}) {
        SCOPED_TRACE(std::string(shape.Name) + " on " + std::to_string(screen.Width) + " mode " +
                     std::to_string(mode));
        TFrameLayout layout{screen, 0, 0, screen.Width, screen.Height, {0, 0, screen.Width, screen.Height},
                            mode,   0};
        TBitmap32 frame(screen.Width, screen.Height);
        // Draws through the engine's own frame code, so the proportions are measured as shown on
        // screen and not as stored.
        ComposePicture(stored[0].Payload, stored[0].Name, layout, frame);
        // The light picture's extent on the black frame.
        int left = screen.Width, right = -1, top = screen.Height, bottom = -1;
        // The extent starts inside out, so the first light pixel sets all four sides. If none is
        // found, right stays at -1 and the assertion below stops the test before the division.
        for (int y = 0; y < screen.Height; y += 1)
          for (int x = 0; x < screen.Width; x += 1)
            if ((frame.Pixel(x, y) & 0xFF) > 128) {
              left = std::min(left, x), right = std::max(right, x);
              top = std::min(top, y), bottom = std::max(bottom, y);
            }
        ASSERT_GT(right, left);
        // Both ends are included, hence the + 1. On 1366x768 the four-three picture is about 1025
        // by 768, or 1.335 against 1.333, well within the one percent allowed.
        const double shown = double(right - left + 1) / double(bottom - top + 1);
        EXPECT_NEAR(shown / (double(shape.W) / shape.H), 1.0, 0.01);
      }
  }
}

TEST_F(PhotosTest, PicturesThatCannotBeStoredAreNamedWithTheReason) {
  std::vector<std::uint8_t> png = PngOf(8, 8, std::vector<std::uint8_t>(8 * 8 * 3, 90), PNG_FORMAT_RGB);
  std::vector<std::uint8_t> huge = png;
  // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, high byte first;
  // 0x000186A0 is 100000.
  huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x86, huge[19] = 0xA0;  // 100000 wide
  huge[20] = 0x00, huge[21] = 0x01, huge[22] = 0x86, huge[23] = 0xA0;  // and high
  // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
  // stored at 29. It is made anew so that the size is refused and not a bad checksum.
  const uLong crc = crc32(0, huge.data() + 12, 17);
  for (int k = 0; k < 4; ++k) huge[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  // The signature and header chunk take 33 bytes, so the size can still be read while the picture
  // data is missing.
  std::vector<std::uint8_t> cutPng(png.begin(), png.begin() + 40);
  std::vector<std::uint8_t> cutGif = GifOf(20, 20, {std::vector<std::uint8_t>(400, 1)});
  // Header and palette take 25 bytes, so the cut falls inside the control block, before any
  // picture data.
  cutGif.resize(30);
  struct TCase {
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    std::string Reason;
  };
  // All but the last are recognized by their first bytes and fail later; words.png has only the
  // name of a picture and gets a different message.
  const TCase cases[] = {
      {"cut.png", cutPng, "cannot be read: "},
      {"huge.png", huge, "megapixels"},
      {"cut.gif", cutGif, "cannot be read: "},
      {"damaged.webp",
       {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 1, 2},
       "cannot be read: "},
      {"scan.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, "cannot be read: "},
      {"words.png", {'h', 'e', 'l', 'l', 'o'}, "is not a picture slidepack reads"},
  };
  const std::string good = Put("good.jpg", EncodeJpeg(MakeTestPicture(pkGradient, 30, 20)));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Put(c.Name, c.Bytes);
    const std::string vyr = FDir.File("never.vyr");
    // The bad picture stands between two good ones, so the run must fail as a whole and leave
    // neither the output nor its partial file.
    TResult r = RunTool({"create", vyr, good, path, good});
    EXPECT_EQ(r.Code, kExitError);
    EXPECT_THAT(r.Err, HasSubstr("\"" + path + "\" "));
    EXPECT_THAT(r.Err, HasSubstr(c.Reason));
    EXPECT_FALSE(FileExists(vyr));
    EXPECT_FALSE(FileExists(vyr + ".partial"));
  }
  // In a folder a damaged picture stops the run too; what is not a picture is passed over.
  const std::string dir = FDir.File("folder");
  ASSERT_TRUE(MakeDirectory(dir));
  WriteWholeFile(dir + "/a.jpg", ReadWholeFile(good));
  WriteWholeFile(dir + "/notes.txt", {'x'});
  EXPECT_EQ(RunTool({"create", FDir.File("folder.vyr"), dir}).Code, kExitOk);
  // The folder that has just passed now gains one damaged PNG, so the new failure can only come
  // from that file.
  WriteWholeFile(dir + "/b.png", cutPng);
  TResult r = RunTool({"create", FDir.File("folder2.vyr"), dir});
  EXPECT_EQ(r.Code, kExitError);
  EXPECT_THAT(r.Err, HasSubstr("b.png"));
  const std::string empty = FDir.File("empty");
  ASSERT_TRUE(MakeDirectory(empty));
  EXPECT_THAT(RunTool({"create", FDir.File("e.vyr"), empty}).Err, HasSubstr("holds no pictures"));
}

// The scaled picture against a slow exact Lanczos-3 in linear light; a plain
// nearest-neighbour pick of the same pixels is far from it, so the bound
// tells a good filter from a poor one.
TEST_F(PhotosTest, AFittedPictureIsCloseToAnExactDownscale) {
  struct TCase {
    TPictureKind Kind;
    int W, H;
    const char* Fit;
    int FitW, FitH;
  };
  // The expected sizes keep the proportions, rounded to whole pixels: 801 * 481 / 1203 is 320.3,
  // so the checker is 481x320.
  const TCase cases[] = {{pkChecker, 1203, 801, "481x481", 481, 320},
                         {pkCaption, 1000, 750, "300x300", 300, 225},
                         {pkNoise, 640, 480, "256x256", 256, 192}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(PictureKindName(c.Kind));
    const TTestPicture source = MakeTestPicture(c.Kind, c.W, c.H, "SLIDE 35", 7);
    const std::string vyr = FDir.File("q.vyr");
    TResult r = RunTool(
        {"create", vyr, "--force", "--fit", c.Fit, "--lossless", "--", Put("q.bmp", EncodeBmp(source))});
    // A BMP that is larger than the box is scaled and, with --lossless, stays a BMP.
    ASSERT_EQ(r.Code, kExitOk) << r.Err;
    const std::vector<TStored> stored = StoredPictures(vyr);
    ASSERT_EQ(stored[0].Name, "q.bmp");
    const TBitmap32 shown = DecodeStored(stored[0].Payload, stored[0].Name);
    ASSERT_EQ(shown.Width(), c.FitW);
    ASSERT_EQ(shown.Height(), c.FitH);
    // Both pictures are filled row by row in the same loop, so they line up pixel for pixel with
    // the reference.
    TRgbImage ours{c.FitW, c.FitH, {}}, nearest{c.FitW, c.FitH, {}};
    for (int y = 0; y < c.FitH; ++y)
      for (int x = 0; x < c.FitW; ++x) {
        const TRgb p = At(shown, x, y);
        ours.Rgb.insert(ours.Rgb.end(), p.begin(), p.end());
        // Integer division picks the source pixel and rounds down: for the checker, x = 480 gives
        // 480 * 1203 / 481 = 1200, still inside the 1203 columns.
        const auto q = source.At(x * c.W / c.FitW, y * c.H / c.FitH);
        nearest.Rgb.insert(nearest.Rgb.end(), q.begin(), q.end());
      }
    const TRgbImage reference = ReferenceResize({c.W, c.H, source.Rgb}, c.FitW, c.FitH);
    const double psnr = Psnr(ours, reference), ssim = Ssim(ours, reference);
    // Measured: 32.3 dB / 0.947 (checker), 39.8 / 0.995 (caption), 35.8 / 0.986
    // (noise); nearest neighbour gives 17.0, 23.4 and 10.6 dB.
    EXPECT_GE(psnr, 30.0);
    EXPECT_GE(ssim, 0.93);
    // Checks the yardstick too: if a nearest-neighbour pick came within 3 dB, the reference could
    // not tell the filters apart.
    EXPECT_LT(Psnr(nearest, reference), psnr - 3.0);
  }
}

TEST_F(PhotosTest, FolderOrders) {
  const std::string dir = FDir.File("sorted");
  ASSERT_TRUE(MakeDirectory(dir));
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(MakeTestPicture(pkGradient, 16, 16));
  // name, file time (s), camera date
  struct TFile {
    const char* Name;
    long Time;
    const char* Date;
  };
  // The three keys disagree on purpose: by name, by file time and by camera date the same four
  // files come out in different orders.
  const TFile files[] = {{"img10.jpg", 3000, "2020:01:01 10:00:00"},
                         {"IMG1.jpg", 1000, "2021:06:01 09:00:00"},
                         {"img9.jpg", 2000, ""},
                         {"img09b.jpg", 4000, "2019:12:31 23:59:59"}};
  for (const TFile& f : files) {
    const std::string path = dir + "/" + f.Name;
    // An empty date means no Exif segment at all; the others get an upright orientation along with
    // their date.
    WriteWholeFile(path, *f.Date ? WithExif(jpeg, 1, f.Date) : jpeg);
    // Set after writing, because writing the file would set its time to now.
    utimbuf times{f.Time, f.Time};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }
  struct TCase {
    std::vector<std::string> Options;
    std::vector<std::string> Names;
  };
  // By name, 9 and 09 are the same number, so img9.jpg goes before img09b.jpg because of what
  // follows the digits, and both come before 10.
  const TCase cases[] = {
      {{}, {"IMG1.jpg", "img9.jpg", "img09b.jpg", "img10.jpg"}},
      {{"--sort", "name"}, {"IMG1.jpg", "img9.jpg", "img09b.jpg", "img10.jpg"}},
      {{"--sort", "date"}, {"IMG1.jpg", "img9.jpg", "img10.jpg", "img09b.jpg"}},
      // img9.jpg has no camera date: its file time (1970) goes first.
      {{"--sort", "exif-date"}, {"img9.jpg", "img09b.jpg", "img10.jpg", "IMG1.jpg"}},
  };
  for (const TCase& c : cases) {
    // Each case writes the same output file, so every run after the first has to replace it.
    std::vector<std::string> args = {"create", FDir.File("s.vyr"), "--force"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.push_back(dir);
    TResult r = RunTool(args);
    ASSERT_EQ(r.Code, kExitOk) << r.Err;
    std::vector<std::string> names;
    for (const TStored& s : StoredPictures(args[1])) names.push_back(s.Name);
    EXPECT_EQ(names, c.Names) << (c.Options.empty() ? "default" : c.Options[1]);
  }
  // An unknown sort key is refused with a message that lists the accepted ones.
  EXPECT_THAT(RunTool({"create", FDir.File("x.vyr"), "--sort", "size", dir}).Err,
              HasSubstr("name, date, exif-date or none"));
}

}  // namespace
}  // namespace sv
