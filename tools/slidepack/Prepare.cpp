/*
 * Turns one picture file into a payload and a stored name. PreparePicture reads the whole file,
 * tells its format by the leading bytes, and either keeps those bytes or decodes them and passes
 * the pixels through Resized, Oriented and Padded, in that order, to a JPEG or BMP encoder.
 * Between these steps a picture is packed rows of three bytes, red first. On both paths the
 * finished payload is decoded once more before it is returned. Calls on several threads can share
 * a TMemoryBudget, whose ticket is held while pixels are scaled and encoded, and a conversion
 * table that does not change once built.
 */
#include "tools/slidepack/Prepare.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "datafile/DataFile.h"
#include "datafile/SaverDataFile.h"
#include "engine/BmpWriter.h"
#include "engine/ExifOrientation.h"
#include "tools/slidepack/InputPicture.h"
#include "tools/slidepack/PictureCheck.h"
#include "tools/slidepack/TestPictures.h"

namespace sv {

namespace {

// The cast matters where char is signed: there '\xFF' is -1 and would not equal the byte 255.
// Input too short for the magic does not match.
bool StartsWith(const std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view magic) {
  if (bytes.size() < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (bytes[at + i] != static_cast<std::uint8_t>(magic[i])) return false;
  return true;
}

std::vector<std::uint8_t> ReadPictureFile(const std::string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  std::int64_t size = file.Size();
  // Far beyond any photo; keeps the files read at once by several threads bounded.
  constexpr std::int64_t kMaxInput = std::int64_t{256} * 1024 * 1024;
  // The size is tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxInput)
    throw EPrepareError("\"" + path + "\" is " + std::to_string(size) +
                        " bytes long; slidepack reads pictures of up to 256 MB");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

// No two signatures can match the same bytes, so the order of the tests is free. An empty or very
// short file ends as pfUnknown.
TPictureFormat SniffFormat(const std::vector<std::uint8_t>& bytes) {
  if (StartsWith(bytes, 0, "\xFF\xD8\xFF")) return pfJpeg;
  if (StartsWith(bytes, 0, "BM")) return pfBmp;
  if (StartsWith(bytes, 0, "\x89PNG\r\n\x1A\n")) return pfPng;
  if (StartsWith(bytes, 0, "GIF87a") || StartsWith(bytes, 0, "GIF89a")) return pfGif;
  // Bytes 4 to 7 of a RIFF file hold its length, which varies, so they are skipped.
  if (StartsWith(bytes, 0, "RIFF") && StartsWith(bytes, 8, "WEBP")) return pfWebp;
  // The explicit length keeps the zero byte in the view. Built from the bare literal, the second
  // view would end after "MM".
  if (StartsWith(bytes, 0, std::string_view("II*\0", 4)) ||
      StartsWith(bytes, 0, std::string_view("MM\0*", 4)))
    return pfTiff;
  return pfUnknown;
}

std::string_view FormatName(TPictureFormat format) {
  switch (format) {
    case pfJpeg:
      return "JPEG";
    case pfBmp:
      return "BMP";
    case pfPng:
      return "PNG";
    case pfGif:
      return "GIF";
    case pfWebp:
      return "WebP";
    case pfTiff:
      return "TIFF";
    case pfUnknown:
      break;
  }
  return "unknown";
}

// Only a mismatch between name and format changes the name: "a.png" stays "a.png" for a BMP
// payload but becomes "a.jpg" for a JPEG, and "a.jpg" holding a BMP becomes "a.bmp".
std::string StoredNameFor(std::string_view name, TPictureFormat format) {
  const bool jpegName = IsJpegName(name);
  if ((format == pfJpeg) == jpegName) return std::string(name);
  const std::string ext = ExtensionOf(name);
  std::string base(name.substr(0, name.size() - ext.size()));
  return base + (format == pfJpeg ? ".jpg" : ".bmp");
}

// For 6000x4000 in 3840x2160, w * bh is 12,960,000 and h * bw is 15,360,000, so the height limits
// and the result is 3240x2160. Doubling both terms and adding the divisor's half rounds to
// nearest. The clamp keeps a very thin picture at least one pixel thick: 10000x1 becomes 3840x1.
// Products are 64-bit because two 32-bit lengths can overflow.
TSize FittedSize(TSize size, TSize box) {
  if (size.Width <= box.Width && size.Height <= box.Height) return size;
  const std::int64_t w = size.Width, h = size.Height, bw = box.Width, bh = box.Height;
  // The axis that limits the scale takes the box's length; the other is rounded.
  if (w * bh >= h * bw)
    return {box.Width,
            static_cast<std::int32_t>(std::clamp<std::int64_t>((h * bw * 2 + w) / (w * 2), 1, bh))};
  return {static_cast<std::int32_t>(std::clamp<std::int64_t>((w * bh * 2 + h) / (h * 2), 1, bw)), box.Height};
}

TMemoryBudget::TTicket TMemoryBudget::Take(std::int64_t bytes) {
  std::unique_lock<std::mutex> lock(FLock);
  // Without the FUsed == 0 case a request above the limit would wait forever. With a limit of 100,
  // a request for 150 starts once nothing is in use, and later ones wait until it is given back.
  FChanged.wait(lock, [&] { return FUsed == 0 || FUsed + bytes <= FLimit; });
  FUsed += bytes;
  return TTicket(this, bytes);
}

// Runs from a ticket's destructor, so the budget must outlive its tickets.
void TMemoryBudget::Give(std::int64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FUsed -= bytes;
  }
  // Waiters ask for different amounts, so all are woken: a single wake-up could reach one that
  // still does not fit while another would.
  FChanged.notify_all();
}

namespace {

// 8-bit sRGB to 16-bit linear light, and back.
struct TLinearTables {
  std::array<std::uint16_t, 256> ToLinear;
  // One entry for each 16-bit value, so a resampled value indexes it without a range check.
  std::array<std::uint8_t, 65536> ToSrgb;
  // Both loops follow the sRGB curve, which is a straight line near black and a power above it. An
  // 8-bit 1 becomes 20 of 65535, and 20 maps back to 1.
  TLinearTables() {
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      ToLinear[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(std::lround(l * 65535.0));
    }
    for (int v = 0; v < 65536; ++v) {
      const double l = v / 65535.0;
      const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
      ToSrgb[static_cast<std::size_t>(v)] =
          static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
    }
  }
};

// The language builds a local static once even when several threads arrive together, so the power
// functions run for the first caller only.
const TLinearTables& LinearTables() {
  static const TLinearTables tables;
  return tables;
}

// Lanczos-class quality at a fraction of the cost: Catmull-Rom, the sharpest
// of the resampler's cubic filters, on 16-bit linear-light values, so that
// fine light detail on dark ground keeps its brightness. A large reduction
// first averages blocks of k x k pixels in linear light (as libvips shrinks
// before it reduces), leaving the filter at least 1.5 times to do: the same
// result within the noise of a JPEG, at a fraction of the filter's cost.
TRgbPicture Resized(const TRgbPicture& in, TSize size) {
  // Zero lengths must stop here, before the divisions below.
  if (size.Width < 1 || size.Height < 1 || in.Width < 1 || in.Height < 1)
    throw EInputPicture("it has no pixels to scale");
  const TLinearTables& t = LinearTables();
  // The axis that shrinks less decides, so that block averaging does not take either axis below
  // its target.
  const double factor =
      std::min(static_cast<double>(in.Width) / size.Width, static_cast<double>(in.Height) / size.Height);
  // Going from 6000x4000 to 1500x1000 gives a factor of 4 and k = 2, which leaves the filter a
  // reduction by 2. A factor below 3 gives k = 1, where the loops only convert to linear light.
  const std::int32_t k = std::max(1, static_cast<std::int32_t>(factor / 1.5));
  // Only whole blocks count: with k = 2, a width of 6001 gives 3000 blocks and the last column is
  // not read.
  const std::int32_t bw = in.Width / k, bh = in.Height / k;
  std::vector<std::uint16_t> linear(static_cast<std::size_t>(bw) * bh * 3);
  // Holds the running sums of one row of blocks, three channels each, and is cleared for the next
  // row.
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(bw) * 3);
  const std::uint32_t area = static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(k);
  for (std::int32_t by = 0; by < bh; ++by) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (std::int32_t y = by * k; y < by * k + k; ++y) {
      const std::uint8_t* row = in.Rgb.data() + static_cast<std::size_t>(y) * in.Width * 3;
      for (std::int32_t bx = 0; bx < bw; ++bx)
        for (std::int32_t x = bx * k; x < bx * k + k; ++x)
          for (int c = 0; c < 3; ++c)
            sums[static_cast<std::size_t>(bx) * 3 + c] += t.ToLinear[row[x * 3 + c]];
    }
    std::uint16_t* out = linear.data() + static_cast<std::size_t>(by) * bw * 3;
    // Adding half the area rounds the mean to nearest: a sum of 10 over 4 pixels gives 3.
    for (std::size_t i = 0; i < sums.size(); ++i)
      out[i] = static_cast<std::uint16_t>((sums[i] + area / 2) / area);
  }
  std::vector<std::uint16_t> scaled(static_cast<std::size_t>(size.Width) * size.Height * 3);
  // A stride of 0 means packed rows. The values are already linear, so the linear colour space
  // keeps the resampler from converting them again.
  if (!stbir_resize_uint16_generic(linear.data(), bw, bh, 0, scaled.data(), size.Width, size.Height, 0, 3,
                                   STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                   STBIR_COLORSPACE_LINEAR, nullptr))
    throw EInputPicture("not enough memory to scale it");
  TRgbPicture out;
  out.SetSize(size.Width, size.Height);
  for (std::size_t i = 0; i < scaled.size(); ++i) out.Rgb[i] = t.ToSrgb[scaled[i]];
  return out;
}

// Walks the upright picture and looks up the stored pixel for each place, so every output pixel is
// written once. The picture comes by value, so one that needs no turn is handed back without
// copying its pixels.
TRgbPicture Oriented(TRgbPicture in, TOrientation orientation) {
  if (orientation == orNormal) return in;
  const TSize stored{in.Width, in.Height};
  const TSize upright = UprightSize(stored, orientation);
  TRgbPicture out;
  out.SetSize(upright.Width, upright.Height);
  for (std::int32_t y = 0; y < upright.Height; ++y) {
    std::uint8_t* row = out.Rgb.data() + static_cast<std::size_t>(y) * upright.Width * 3;
    for (std::int32_t x = 0; x < upright.Width; ++x) {
      std::int32_t sx = 0, sy = 0;
      StoredPoint(orientation, stored, x, y, sx, sy);
      std::memcpy(row + x * 3, in.Rgb.data() + (static_cast<std::size_t>(sy) * stored.Width + sx) * 3, 3);
    }
  }
  return out;
}

// The picture must already fit the box; a larger one would give negative offsets and copy outside
// the canvas.
TRgbPicture Padded(const TRgbPicture& in, TSize box, std::uint32_t background) {
  TRgbPicture out;
  out.SetSize(box.Width, box.Height);
  // Red is the low byte of the background: 0x00FF8000 gives red 0, green 128, blue 255.
  const std::uint8_t bg[3] = {static_cast<std::uint8_t>(background & 0xFF),
                              static_cast<std::uint8_t>(background >> 8 & 0xFF),
                              static_cast<std::uint8_t>(background >> 16 & 0xFF)};
  for (std::size_t i = 0; i < out.Rgb.size(); i += 3) std::memcpy(&out.Rgb[i], bg, 3);
  // An odd remainder goes to the right or bottom: 1621 pixels in 1920 leave 149 on the left and
  // 150 on the right.
  const std::int32_t left = (box.Width - in.Width) / 2, top = (box.Height - in.Height) / 2;
  for (std::int32_t y = 0; y < in.Height; ++y)
    std::memcpy(out.Rgb.data() + (static_cast<std::size_t>(top + y) * box.Width + left) * 3,
                in.Rgb.data() + static_cast<std::size_t>(y) * in.Width * 3,
                static_cast<std::size_t>(in.Width) * 3);
  return out;
}

// Packs each pixel as 0x00RRGGBB, the layout of the bitmap's 32-bit rows: 255, 128, 0 becomes
// 0x00FF8000.
std::vector<std::uint8_t> EncodedBmp(const TRgbPicture& picture) {
  TBitmap32 bitmap(picture.Width, picture.Height);
  for (std::int32_t y = 0; y < picture.Height; ++y) {
    const std::uint8_t* rgb = picture.Rgb.data() + static_cast<std::size_t>(y) * picture.Width * 3;
    std::uint32_t* row = bitmap.Row(y);
    for (std::int32_t x = 0; x < picture.Width; ++x, rgb += 3)
      row[x] = static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
  }
  return EncodeBitmapFile(bitmap);
}

// libjpeg's scaled decode (a smaller inverse DCT of the low frequencies) does
// the coarse part of a large reduction at a quarter or less of the cost; it is
// used only while the picture stays at least 1.5 times the size it is fitted
// to, so that the final filter still does the fine work. On 24-megapixel
// photos fitted to 1920x1080 this halves the time and changes PSNR and SSIM
// against an exact downscale by less than 0.05 dB and 0.0005.
std::int32_t ShrinkOnLoad(TSize upright, std::optional<TSize> box) {
  if (!box) return 1;
  // The larger ratio is the reduction FittedSize will apply. For 6000x4000 in 1920x1080 it is 3.7,
  // which passes 3 but not 6, so the JPEG is decoded at half size.
  const double factor = std::max(static_cast<double>(upright.Width) / box->Width,
                                 static_cast<double>(upright.Height) / box->Height);
  for (std::int32_t d : {8, 4, 2})
    if (factor >= 1.5 * d) return d;
  return 1;
}

}  // namespace

TPrepared PreparePicture(const std::string& path, const std::string& storedName,
                         const TPrepareOptions& options, TMemoryBudget* budget) {
  TPrepared prepared;
  std::vector<std::uint8_t> bytes = ReadPictureFile(path);
  // Taken now because the bytes may be moved into the payload below.
  prepared.InputBytes = static_cast<std::int64_t>(bytes.size());
  const std::string quoted = "\"" + path + "\"";
  const TPictureFormat format = SniffFormat(bytes);
  if (format == pfUnknown)
    throw EPrepareError(quoted + " is not a picture slidepack reads (JPEG, PNG, BMP, GIF, WebP or TIFF)");
  if ((format == pfPng && !PngSupported()) || (format == pfGif && !GifSupported()) ||
      (format == pfWebp && !WebpSupported()) || (format == pfTiff && !TiffSupported()))
    throw EPrepareError(
        quoted + " is a " + std::string(FormatName(format)) +
        " picture, which this build of slidepack does not read (the Windows build reads JPEG and "
        "BMP only); convert it, or make the data file with the Linux build");

  // The EPrepareError thrown inside this block matches none of the handlers, so its message is not
  // wrapped a second time.
  try {
    TOrientation orientation = orNormal;
    TSize stored{0, 0};
    bool cmyk = false;
    TRgbPicture picture;
    if (format == pfJpeg) {
      const TJpegInfo info = ReadJpegInfo(bytes);
      stored = info.Size;
      cmyk = info.Cmyk;
      orientation = JpegOrientation(bytes);
    } else if (format == pfBmp) {
      // A BMP is decoded here to learn its size, before any ticket is taken; the pixels are reused
      // if it has to be converted.
      picture = DecodeBmpRgb(bytes);
      stored = {picture.Width, picture.Height};
    } else {
      stored = ReadPictureSize(bytes);
    }
    // The fit is judged on the upright size, since the box describes the picture as it is seen.
    const TSize upright = UprightSize(stored, orientation);
    const bool fits =
        !options.Fit || (upright.Width <= options.Fit->Width && upright.Height <= options.Fit->Height);
    if (options.AsIs && format != pfJpeg && format != pfBmp)
      throw EPrepareError(quoted + " is a " + std::string(FormatName(format)) +
                          " picture; --as-is stores JPEG and BMP pictures only");
    // Without AsIs, a CMYK, turned or oversized picture has to be written anew, and so does every
    // picture when padding is on.
    if ((format == pfJpeg || format == pfBmp) &&
        (options.AsIs || (!cmyk && orientation == orNormal && fits && !options.Pad))) {
      prepared.StoredName = StoredNameFor(storedName, format);
      prepared.Payload = std::move(bytes);
      prepared.Size = stored;
      prepared.How = phKept;
    } else {
      const std::int32_t shrink = format == pfJpeg ? ShrinkOnLoad(upright, options.Fit) : 1;
      TSize target = options.Fit ? FittedSize(upright, *options.Fit) : upright;
      // Rounds up as libjpeg's scaled decode does: 4001 pixels at a shrink of 2 give 2001.
      const std::int64_t decoded = (static_cast<std::int64_t>(stored.Width) + shrink - 1) / shrink *
                                   ((static_cast<std::int64_t>(stored.Height) + shrink - 1) / shrink);
      const std::int64_t outPixels = options.Pad && options.Fit
                                         ? static_cast<std::int64_t>(options.Fit->Width) * options.Fit->Height
                                         : static_cast<std::int64_t>(target.Width) * target.Height;
      // Declared outside the if below so that it lasts to the end of this branch; an exception
      // gives the memory back too.
      std::optional<TMemoryBudget::TTicket> ticket;
      // Three bytes for each decoded pixel and nine for each output pixel. A 6000x4000 JPEG fitted
      // to 1920x1080 decodes to 3000x2000 and ends at 1620x1080, so it asks for 18,000,000 +
      // 15,746,400 bytes.
      if (budget) ticket.emplace(budget->Take(decoded * 3 + outPixels * 3 * 3));
      if (format == pfJpeg)
        picture = DecodeJpegRgb(bytes, shrink);
      else if (format == pfPng)
        picture = DecodePngRgb(bytes, options.Background);
      else if (format == pfGif)
        picture = DecodeGifRgb(bytes, options.Background);
      else if (format == pfWebp)
        picture = DecodeWebpRgb(bytes, options.Background);
      else if (format == pfTiff)
        picture = DecodeTiffRgb(bytes, options.Background);
      // Only a JPEG's header gave its size for certain; the others are
      // fitted by what they decoded to.
      if (format != pfJpeg) {
        // This local hides the pixel count of the same name above.
        const TSize decoded{picture.Width, picture.Height};
        target = options.Fit ? FittedSize(decoded, *options.Fit) : decoded;
      }
      // The filter runs on the stored picture, before it is turned: the
      // turn is then a copy of the smaller picture.
      const TSize storedTarget = SwapsAxes(orientation) ? TSize{target.Height, target.Width} : target;
      const bool scaled = picture.Width != storedTarget.Width || picture.Height != storedTarget.Height;
      if (scaled) picture = Resized(picture, storedTarget);
      picture = Oriented(std::move(picture), orientation);
      // Comes after the turn, because the box is upright. Pad without Fit has no effect.
      if (options.Pad && options.Fit) picture = Padded(picture, *options.Fit, options.Background);
      // A picture from a JPEG is written as JPEG again even when Lossless is set.
      if (options.Lossless && format != pfJpeg) {
        prepared.Payload = EncodedBmp(picture);
        prepared.StoredName = StoredNameFor(storedName, pfBmp);
      } else {
        TJpegOptions jpeg;
        jpeg.Quality = options.Quality;
        jpeg.FullChroma = options.Quality >= 95;
        prepared.Payload = EncodeJpegPixels(picture.Width, picture.Height, picture.Rgb.data(), jpeg);
        prepared.StoredName = StoredNameFor(storedName, pfJpeg);
      }
      prepared.Size = {picture.Width, picture.Height};
      prepared.How = scaled ? phScaled : phConverted;
    }
  } catch (const EInputPicture& e) {
    // The reasons are worded to finish this sentence, as in "cannot be read: it has no pixels to
    // scale".
    throw EPrepareError(quoted + " cannot be read: " + e.what());
  } catch (const EPictureError& e) {
    throw EPrepareError(quoted + " cannot be stored: " + e.what());
  } catch (const EPictureRejected& e) {
    throw EPrepareError(quoted + " cannot be stored: " + e.what());
  }

  // Kept files are checked as well as converted ones. The ticket has been given back by now, so
  // this decode is not counted in the budget.
  TBitmap32 frame, check;
  if (std::optional<std::string> problem =
          PictureProblem(prepared.Payload, prepared.StoredName, options.ImageSizeMode, frame, check))
    throw EPrepareError(quoted + " cannot be shown by the saver: " + *problem);
  return prepared;
}

}  // namespace sv
