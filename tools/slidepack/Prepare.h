// Turning one input picture into what a data file stores: the payload the
// saver can decode, under a name whose extension selects its decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// A picture that cannot be stored; the message names the file and the reason.
class EPrepareError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TPictureFormat { pfUnknown, pfJpeg, pfBmp, pfPng, pfGif, pfWebp, pfTiff };

// The format by the file's first bytes, whatever its name says.
TPictureFormat SniffFormat(const std::vector<std::uint8_t>& bytes);
std::string_view FormatName(TPictureFormat format);

// `name` with its extension replaced so that the saver picks the decoder of
// `format`: every JPEG under a ".jpg" name (one that already ends in ".jpg"
// in any case is kept), anything else under a name that does not.
std::string StoredNameFor(std::string_view name, TPictureFormat format);

struct TPrepareOptions {
  std::int32_t ImageSizeMode = 1;  // the data file's, for the decode check
};

struct TPrepared {
  std::string StoredName;
  std::vector<std::uint8_t> Payload;
  std::int64_t InputBytes = 0;
  std::int32_t Width = 0, Height = 0;  // as stored
};

// Reads `path` and prepares it; throws EPrepareError (or a stream error
// naming the file). `storedName` is the name asked for.
TPrepared PreparePicture(const std::string& path, const std::string& storedName,
                         const TPrepareOptions& options);

}  // namespace sv
