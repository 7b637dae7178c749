/*
 * Turns JPEG, PNG, GIF, WebP, TIFF and BMP bytes held in memory into tightly packed RGB. Each
 * decoder learns the picture's size, has TRgbPicture::SetSize check it and allocate the pixels,
 * and then fills Rgb; a refusal by the library leaves as EInputPicture. Header reads and full
 * decodes of a JPEG share Decompress, which returns false instead of throwing the library's
 * errors, and its two callers turn that into the exception. ColourOf unpacks the background colour
 * and Over blends onto it where the library does not. The PNG, GIF, WebP and TIFF parts depend on
 * SV_HAVE_ macros; without one, the format's functions report false or throw.
 */
#include "tools/slidepack/InputPicture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Bitmap32.h"
#include "engine/Decoders.h"

// jpeglib.h needs the C library's FILE and size_t declared first.
#include <jpeglib.h>

#ifdef SV_HAVE_PNG
#include <png.h>
#endif
#ifdef SV_HAVE_GIF
#include <gif_lib.h>
#endif
#ifdef SV_HAVE_WEBP
#include <webp/decode.h>
#endif
#ifdef SV_HAVE_TIFF
#include <tiffio.h>

#include <cstdarg>
#endif

namespace sv {

// Throws before any field changes, so a refused size leaves the picture as it was. A size of 0, as
// from a missing header field, is refused too.
void TRgbPicture::SetSize(std::int32_t width, std::int32_t height) {
  // The product is taken in 64 bits: 50000x50000 is 2,500,000,000, which would overflow 32 bits
  // and could slip under the limit.
  if (width < 1 || height < 1 || static_cast<std::int64_t>(width) * height > kMaxDecodedPixels)
    throw EInputPicture("it is " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels; slidepack reads pictures of up to " +
                        std::to_string(kMaxDecodedPixels / 1000000) + " megapixels");
  Width = width;
  Height = height;
  Rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
}

namespace {

struct TRgbColour {
  std::uint8_t R, G, B;
};

// The lowest byte is red: 0x00336699 gives R 0x99, G 0x66, B 0x33. Marked maybe_unused because its
// callers vanish in a build without the optional libraries.
[[maybe_unused]] TRgbColour ColourOf(std::uint32_t background) {
  return {static_cast<std::uint8_t>(background & 0xFF), static_cast<std::uint8_t>(background >> 8 & 0xFF),
          static_cast<std::uint8_t>(background >> 16 & 0xFF)};
}

// Weighted mean of the two values; alpha 255 gives `value` and alpha 0 gives `background`. The 127
// rounds to the nearest: value 200, alpha 128 over 100 is (25600 + 12700 + 127) / 255 = 150.
[[maybe_unused]] std::uint8_t Over(std::uint8_t value, std::uint8_t alpha, std::uint8_t background) {
  return static_cast<std::uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
}

// ---- JPEG ----

struct TJpegErrors {
  // Must stay the first member: libjpeg holds a pointer to Pub, and OnJpegError casts that pointer
  // back to the whole struct.
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's default error exit, which would end the process. It must not
// return, as libjpeg does not expect to go on after a fatal error.
void OnJpegError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->Message);
  std::longjmp(errors->Jump, 1);
}

// Keeps libjpeg's warnings off stderr; a warning does not stop the decoding.
void IgnoreJpegMessage(j_common_ptr) {}

// libjpeg reports errors by longjmp into this frame; the only C++ object that
// it touches is `out`, which lives in the caller and is not destroyed by the
// jump. Returns false with `message` set.
bool Decompress(std::span<const std::uint8_t> data, std::int32_t denominator, bool headerOnly,
                TJpegInfo& info, TRgbPicture* out, std::vector<std::uint8_t>* cmykRow, char* message) {
  jpeg_decompress_struct cinfo;
  TJpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.Pub);
  errors.Pub.error_exit = OnJpegError;
  errors.Pub.output_message = IgnoreJpegMessage;
  // Set before the first libjpeg call that can fail. Any later error lands here with a nonzero
  // value, and the memory libjpeg holds is released.
  if (setjmp(errors.Jump)) {
    // The text is copied to the caller's buffer because `errors` ends with this frame.
    std::memcpy(message, errors.Message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // The stored size, taken before any scaling by `denominator`.
  info.Size = {static_cast<std::int32_t>(cinfo.image_width), static_cast<std::int32_t>(cinfo.image_height)};
  info.Cmyk = cinfo.num_components == 4;
  if (headerOnly) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so four-ink pictures are converted by hand
  // in the loop below.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned int>(denominator);
  // Fills output_width and output_height for the chosen scale, rounding up: 4001 pixels at 1/8
  // become 501. Needed here because the buffers are allocated before decompression starts.
  jpeg_calc_output_dimensions(&cinfo);
  const std::int64_t width = cinfo.output_width, height = cinfo.output_height;
  // The limit applies to the scaled size: 16000x12000 is refused at full size but passes at 1/2 as
  // 8000x6000, 48 megapixels.
  if (width * height > kMaxDecodedPixels) {
    std::snprintf(message, JMSG_LENGTH_MAX,
                  "it is %lldx%lld pixels; slidepack reads pictures of up to %lld megapixels",
                  static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long long>(kMaxDecodedPixels / 1000000));
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // An exception from these allocations would pass by the setjmp cleanup, so libjpeg's object is
  // destroyed here before it goes on. Both buffers get their final size now, and no vector grows
  // while libjpeg can still jump.
  try {
    out->SetSize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    if (cmyk) cmykRow->resize(static_cast<std::size_t>(width) * 4);
  } catch (...) {
    jpeg_destroy_decompress(&cinfo);
    throw;
  }
  jpeg_start_decompress(&cinfo);
  // Adobe's CMYK JPEGs store the inks inverted, as nearly all CMYK JPEGs do.
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    // Computed before the read, since jpeg_read_scanlines advances output_scanline. RGB rows are
    // decoded straight into place, CMYK rows pass through cmykRow.
    std::uint8_t* rgb = out->Rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * width * 3;
    JSAMPROW row = cmyk ? cmykRow->data() : rgb;
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (cmyk)
      for (std::int64_t x = 0; x < width; ++x) {
        const std::uint8_t* p = cmykRow->data() + x * 4;
        // Inks become remaining light, 255 meaning no ink, and each colour is darkened by black.
        // Not inverted, C 55 and K 155 give 200 and 100, so red is (200 * 100 + 127) / 255 = 78.
        const int k = inverted ? p[3] : 255 - p[3];
        for (int c = 0; c < 3; ++c)
          rgb[x * 3 + c] = static_cast<std::uint8_t>(((inverted ? p[c] : 255 - p[c]) * k + 127) / 255);
      }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

// The null buffers are never touched, because the header-only path returns before the pixels.
TJpegInfo ReadJpegInfo(std::span<const std::uint8_t> data) {
  TJpegInfo info;
  char message[JMSG_LENGTH_MAX] = {};
  if (!Decompress(data, 1, true, info, nullptr, nullptr, message)) throw EInputPicture(message);
  return info;
}

// The picture and the CMYK row live here, outside the frame that longjmp re-enters, so their
// destructors run normally on success and on failure.
TRgbPicture DecodeJpegRgb(std::span<const std::uint8_t> data, std::int32_t denominator) {
  TJpegInfo info;
  TRgbPicture out;
  std::vector<std::uint8_t> cmykRow;
  char message[JMSG_LENGTH_MAX] = {};
  if (!Decompress(data, denominator, false, info, &out, &cmykRow, message)) throw EInputPicture(message);
  return out;
}

// Looks at the first bytes only and decodes nothing. Data that is too short or of another format
// yields 0 for the fields it cannot read.
TSize ReadPictureSize(std::span<const std::uint8_t> data) {
  auto be32 = [&](std::size_t at) {
    return at + 4 <= data.size() ? static_cast<std::int64_t>(data[at]) << 24 | data[at + 1] << 16 |
                                       data[at + 2] << 8 | data[at + 3]
                                 : 0;
  };
  auto le16 = [&](std::size_t at) { return at + 2 <= data.size() ? data[at] | data[at + 1] << 8 : 0; };
  // A PNG field can hold up to 4294967295; capping at 1 << 30 keeps it positive in 32 bits and
  // still far above kMaxDecodedPixels.
  auto clamp = [](std::int64_t v) { return static_cast<std::int32_t>(std::min<std::int64_t>(v, 1 << 30)); };
  // PNG: the 8-byte signature, then the IHDR chunk's length and type, 4 bytes each, put the width
  // at 16 and the height at 20.
  if (data.size() >= 8 && data[0] == 0x89) return {clamp(be32(16)), clamp(be32(20))};
  // GIF: the logical screen's size follows the 6-byte signature, low byte first; 0x80 0x02 is 640.
  if (data.size() >= 6 && data[0] == 'G') return {le16(6), le16(8)};
#ifdef SV_HAVE_WEBP
  int w = 0, h = 0;
  if (WebPGetInfo(data.data(), data.size(), &w, &h)) return {w, h};
#endif
  return {0, 0};
}

// ---- PNG ----

#ifdef SV_HAVE_PNG
bool PngSupported() {
  return true;
}

TRgbPicture DecodePngRgb(std::span<const std::uint8_t> data, std::uint32_t background) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  // libpng checks this field first and refuses an image whose version is not set.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) throw EInputPicture(image.message);
  TRgbPicture out;
  try {
    // Capped so that a huge width cannot turn negative in the cast; SetSize then refuses it.
    out.SetSize(static_cast<std::int32_t>(std::min<png_uint_32>(image.width, 1u << 30)),
                static_cast<std::int32_t>(std::min<png_uint_32>(image.height, 1u << 30)));
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  // Set after the header is read, which fills in the file's own format. Asking for RGB without
  // alpha makes libpng compose transparent pixels over `colour`.
  image.format = PNG_FORMAT_RGB;
  const TRgbColour c = ColourOf(background);
  png_color colour{c.R, c.G, c.B};
  // A row stride of 0 means rows without padding, which is the layout of Rgb.
  if (!png_image_finish_read(&image, &colour, out.Rgb.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    throw EInputPicture(message);
  }
  png_image_free(&image);
  return out;
}
#else
// Same interface without libpng, so callers need no conditional code.
bool PngSupported() {
  return false;
}
TRgbPicture DecodePngRgb(std::span<const std::uint8_t>, std::uint32_t) {
  throw EInputPicture("this build of slidepack reads no PNG pictures");
}
#endif

// ---- GIF ----

#ifdef SV_HAVE_GIF
namespace {

// Read position over the caller's bytes; At never passes Data.size(), because ReadGifBytes clamps
// each step.
struct TGifSource {
  std::span<const std::uint8_t> Data;
  std::size_t At = 0;
};

// At the end of the data it returns fewer bytes than asked, which giflib takes as a read error.
int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int count) {
  auto* source = static_cast<TGifSource*>(gif->UserData);
  const std::size_t n =
      std::min(static_cast<std::size_t>(std::max(count, 0)), source->Data.size() - source->At);
  std::memcpy(buffer, source->Data.data() + source->At, n);
  source->At += n;
  return static_cast<int>(n);
}

// Closes the GIF on return and on every throw; Gif is null when opening failed.
struct TGifCloser {
  GifFileType* Gif;
  ~TGifCloser() {
    int error = 0;
    if (Gif) DGifCloseFile(Gif, &error);
  }
};

[[noreturn]] void GifFailed(int error) {
  const char* text = GifErrorString(error);
  throw EInputPicture(text ? text : "the GIF is damaged");
}

}  // namespace

bool GifSupported() {
  return true;
}

TRgbPicture DecodeGifRgb(std::span<const std::uint8_t> data, std::uint32_t background) {
  TGifSource source{data};
  int error = 0;
  // Declared after `source`, so it is closed while the source still exists.
  TGifCloser gif{DGifOpen(&source, ReadGifBytes, &error)};
  if (!gif.Gif) GifFailed(error);
  // No palette index equals -1, so nothing is transparent until an extension says so.
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.Gif, &record) == GIF_ERROR) GifFailed(gif.Gif->Error);
    if (record == TERMINATE_RECORD_TYPE) throw EInputPicture("the GIF holds no picture");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* extension = nullptr;
      if (DGifGetExtension(gif.Gif, &code, &extension) == GIF_ERROR) GifFailed(gif.Gif->Error);
      // Byte 0 is the block's length, bit 0 of byte 1 says that a transparent index is given, and
      // byte 4 is that index. The length test makes byte 4 readable.
      if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4 && (extension[1] & 1))
        transparent = extension[4];
      // The remaining sub-blocks must be read to the end, or the next record type would be taken
      // from the middle of this extension.
      while (extension)
        if (DGifGetExtensionNext(gif.Gif, &extension) == GIF_ERROR) GifFailed(gif.Gif->Error);
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.Gif) == GIF_ERROR) GifFailed(gif.Gif->Error);
    const GifImageDesc& frame = gif.Gif->Image;
    // The frame's own colour table wins over the file's global one.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif.Gif->SColorMap;
    if (!map || frame.Width < 1 || frame.Height < 1)
      throw EInputPicture("the GIF's first frame has no colours");
    // The canvas is the logical screen; some writers leave it smaller than
    // the frame, or 0.
    TRgbPicture out;
    // With a 0x0 screen, a 100x50 frame at (10, 5) gives a 110x55 canvas, so putRow stays inside
    // the buffer.
    out.SetSize(std::max(gif.Gif->SWidth, frame.Left + frame.Width),
                std::max(gif.Gif->SHeight, frame.Top + frame.Height));
    const TRgbColour bg = ColourOf(background);
    for (std::size_t i = 0; i < out.Rgb.size(); i += 3) {
      out.Rgb[i] = bg.R;
      out.Rgb[i + 1] = bg.G;
      out.Rgb[i + 2] = bg.B;
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    auto putRow = [&](int y) {
      std::uint8_t* row =
          out.Rgb.data() + (static_cast<std::size_t>(frame.Top + y) * out.Width + frame.Left) * 3;
      for (int x = 0; x < frame.Width; ++x, row += 3) {
        const int index = line[static_cast<std::size_t>(x)];
        // A skipped pixel keeps the background painted above; indices beyond the colour table are
        // treated the same way.
        if (index == transparent || index >= map->ColorCount) continue;
        row[0] = map->Colors[index].Red;
        row[1] = map->Colors[index].Green;
        row[2] = map->Colors[index].Blue;
      }
    };
    if (frame.Interlace) {
      // Interlaced rows arrive in four passes; for a height of 10 the order is 0, 8, then 4, then
      // 2, 6, then 1, 3, 5, 7, 9.
      static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) {
          if (DGifGetLine(gif.Gif, line.data(), frame.Width) == GIF_ERROR) GifFailed(gif.Gif->Error);
          putRow(y);
        }
    } else {
      for (int y = 0; y < frame.Height; ++y) {
        if (DGifGetLine(gif.Gif, line.data(), frame.Width) == GIF_ERROR) GifFailed(gif.Gif->Error);
        putRow(y);
      }
    }
    return out;
  }
}
#else
bool GifSupported() {
  return false;
}
TRgbPicture DecodeGifRgb(std::span<const std::uint8_t>, std::uint32_t) {
  throw EInputPicture("this build of slidepack reads no GIF pictures");
}
#endif

// ---- WebP ----

#ifdef SV_HAVE_WEBP
bool WebpSupported() {
  return true;
}

TRgbPicture DecodeWebpRgb(std::span<const std::uint8_t> data, std::uint32_t background) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
    throw EInputPicture("the WebP header is damaged");
  if (features.has_animation)
    throw EInputPicture("it is an animated WebP; slidepack reads still WebP pictures");
  TRgbPicture out;
  out.SetSize(features.width, features.height);
  // Decoded apart from Rgb because the alpha channel is needed for the blending below.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(out.Width) * static_cast<std::size_t>(out.Height) *
                                 4);
  if (!WebPDecodeRGBAInto(data.data(), data.size(), rgba.data(), rgba.size(), out.Width * 4))
    throw EInputPicture("the WebP picture is damaged");
  const TRgbColour bg = ColourOf(background);
  for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) {
    const std::uint8_t a = rgba[i + 3];
    out.Rgb[o] = Over(rgba[i], a, bg.R);
    out.Rgb[o + 1] = Over(rgba[i + 1], a, bg.G);
    out.Rgb[o + 2] = Over(rgba[i + 2], a, bg.B);
  }
  return out;
}
#else
bool WebpSupported() {
  return false;
}
TRgbPicture DecodeWebpRgb(std::span<const std::uint8_t>, std::uint32_t) {
  throw EInputPicture("this build of slidepack reads no WebP pictures");
}
#endif

// ---- TIFF ----

#ifdef SV_HAVE_TIFF
namespace {

// libtiff reads through these from memory; the handle is a TMemoryFile.
struct TMemoryFile {
  std::span<const std::uint8_t> Data;
  toff_t At = 0;
};

// The position is tested before the subtraction, which is unsigned and would wrap if a seek had
// gone past the end.
tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<TMemoryFile*>(handle);
  if (size <= 0 || file->At >= file->Data.size()) return 0;
  const auto n = std::min<toff_t>(static_cast<toff_t>(size), file->Data.size() - file->At);
  std::memcpy(buffer, file->Data.data() + file->At, static_cast<std::size_t>(n));
  file->At += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<TMemoryFile*>(handle);
  const toff_t base = whence == SEEK_CUR ? file->At : whence == SEEK_END ? file->Data.size() : 0;
  file->At = base + offset;
  return file->At;
}
int TiffClose(thandle_t) {
  return 0;
}
toff_t TiffSize(thandle_t handle) {
  return static_cast<TMemoryFile*>(handle)->Data.size();
}
// Returning 0 says the data cannot be mapped, so libtiff goes through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) {
  return 0;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

// libtiff reports through a process-wide handler; the messages are dropped and
// a failure is told by the return values.
void TiffQuiet(const char*, const char*, va_list) {}

struct TTiffCloser {
  TIFF* Tiff;
  ~TTiffCloser() {
    if (Tiff) TIFFClose(Tiff);
  }
};

}  // namespace

bool TiffSupported() {
  return true;
}

TRgbPicture DecodeTiffRgb(std::span<const std::uint8_t> data, std::uint32_t background) {
  // A static initialiser runs once per process, so the handlers are installed at the first TIFF
  // only.
  static const bool quiet = (TIFFSetErrorHandler(TiffQuiet), TIFFSetWarningHandler(TiffQuiet), true);
  (void)quiet;
  // Declared before `tiff`, since TIFFClose may still call back into it.
  TMemoryFile file{data};
  TTiffCloser tiff{TIFFClientOpen("picture", "rm", &file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                  TiffMap, TiffUnmap)};
  if (!tiff.Tiff) throw EInputPicture("the TIFF header is damaged");
  // A missing tag leaves 0, which SetSize refuses.
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff.Tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.Tiff, TIFFTAG_IMAGELENGTH, &height);
  TRgbPicture out;
  out.SetSize(static_cast<std::int32_t>(std::min<std::uint32_t>(width, 1u << 30)),
              static_cast<std::int32_t>(std::min<std::uint32_t>(height, 1u << 30)));
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(out.Width) *
                                    static_cast<std::size_t>(out.Height));
  // Top-left orientation matches Rgb's top-down rows; libtiff's plain call would deliver them
  // bottom-up. Width and height equal the raster's, as SetSize has refused anything that was
  // capped.
  if (!TIFFReadRGBAImageOriented(tiff.Tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
    throw EInputPicture("the TIFF picture is damaged or of a kind libtiff cannot convert");
  const TRgbColour bg = ColourOf(background);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const std::uint32_t p = raster[i];
    const auto a = static_cast<std::uint8_t>(TIFFGetA(p));
    out.Rgb[i * 3] = Over(static_cast<std::uint8_t>(TIFFGetR(p)), a, bg.R);
    out.Rgb[i * 3 + 1] = Over(static_cast<std::uint8_t>(TIFFGetG(p)), a, bg.G);
    out.Rgb[i * 3 + 2] = Over(static_cast<std::uint8_t>(TIFFGetB(p)), a, bg.B);
  }
  return out;
}
#else
bool TiffSupported() {
  return false;
}
TRgbPicture DecodeTiffRgb(std::span<const std::uint8_t>, std::uint32_t) {
  throw EInputPicture("this build of slidepack reads no TIFF pictures");
}
#endif

// ---- BMP ----

TRgbPicture DecodeBmpRgb(std::span<const std::uint8_t> data) {
  TBitmap32 bitmap;
  // The engine's own exception is translated, so callers have one type to catch for a refused
  // picture.
  try {
    DecodeBmp(data, bitmap);
  } catch (const EPictureRejected& e) {
    throw EInputPicture(e.what());
  }
  TRgbPicture out;
  out.SetSize(bitmap.Width(), bitmap.Height());
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const std::uint32_t* row = bitmap.Row(y);
    std::uint8_t* rgb = out.Rgb.data() + static_cast<std::size_t>(y) * out.Width * 3;
    for (std::int32_t x = 0; x < bitmap.Width(); ++x, rgb += 3) {
      // A bitmap pixel is a word with red in bits 16 to 23, green in 8 to 15 and blue lowest; the
      // top byte is dropped.
      rgb[0] = static_cast<std::uint8_t>(row[x] >> 16);
      rgb[1] = static_cast<std::uint8_t>(row[x] >> 8);
      rgb[2] = static_cast<std::uint8_t>(row[x]);
    }
  }
  return out;
}

}  // namespace sv
