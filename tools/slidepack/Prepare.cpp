#include "tools/slidepack/Prepare.h"

#include <limits>

#include "datafile/DataFile.h"
#include "datafile/SaverDataFile.h"
#include "tools/slidepack/PictureCheck.h"

namespace sv {

namespace {

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view magic) {
  if (bytes.size() < at + magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (bytes[at + i] != static_cast<std::uint8_t>(magic[i])) return false;
  return true;
}

std::vector<std::uint8_t> ReadPictureFile(const std::string& path) {
  TFileStream file = TFileStream::OpenRead(path);
  std::int64_t size = file.Size();
  if (size > std::numeric_limits<std::int32_t>::max())
    throw EPrepareError("\"" + path + "\" is " + std::to_string(size) +
                        " bytes long, too large for a data file");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

TPictureFormat SniffFormat(const std::vector<std::uint8_t>& bytes) {
  if (StartsWith(bytes, 0, "\xFF\xD8\xFF")) return pfJpeg;
  if (StartsWith(bytes, 0, "BM")) return pfBmp;
  if (StartsWith(bytes, 0, "\x89PNG\r\n\x1A\n")) return pfPng;
  if (StartsWith(bytes, 0, "GIF87a") || StartsWith(bytes, 0, "GIF89a")) return pfGif;
  if (StartsWith(bytes, 0, "RIFF") && StartsWith(bytes, 8, "WEBP")) return pfWebp;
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

std::string StoredNameFor(std::string_view name, TPictureFormat format) {
  const bool jpegName = IsJpegName(name);
  if ((format == pfJpeg) == jpegName) return std::string(name);
  const std::string ext = ExtensionOf(name);
  std::string base(name.substr(0, name.size() - ext.size()));
  return base + (format == pfJpeg ? ".jpg" : ".bmp");
}

TPrepared PreparePicture(const std::string& path, const std::string& storedName,
                         const TPrepareOptions& options) {
  TPrepared prepared;
  prepared.Payload = ReadPictureFile(path);
  prepared.InputBytes = static_cast<std::int64_t>(prepared.Payload.size());
  const TPictureFormat format = SniffFormat(prepared.Payload);
  if (format != pfJpeg && format != pfBmp)
    throw EPrepareError("\"" + path + "\" is " +
                        (format == pfUnknown ? std::string("not a picture slidepack reads")
                                             : "a " + std::string(FormatName(format)) + " picture") +
                        "; the saver shows JPEG and BMP pictures");
  prepared.StoredName = StoredNameFor(storedName, format);
  TBitmap32 frame, picture;
  if (std::optional<std::string> problem =
          PictureProblem(prepared.Payload, prepared.StoredName, options.ImageSizeMode, frame, picture))
    throw EPrepareError("\"" + path + "\" cannot be shown by the saver: " + *problem);
  return prepared;
}

}  // namespace sv
