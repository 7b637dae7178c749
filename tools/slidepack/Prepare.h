// Turning one input picture into what a data file stores: the payload the
// saver can decode, under a name whose extension selects its decoder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Surface.h"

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
  std::optional<TSize> Fit = TSize{3840, 2160};  // none: every picture keeps its size
  bool Pad = false;                              // every picture centred on a canvas of exactly Fit
  bool Lossless = false;                         // pictures not from a JPEG are stored as BMP
  bool AsIs = false;  // JPEG and BMP pictures stored byte for byte, whatever their size and orientation
  int Quality = 90;   // of the JPEGs written; 4:2:0 below 95
  std::uint32_t Background = 0;    // 0x00BBGGRR, behind transparency and around padded pictures
  std::int32_t ImageSizeMode = 1;  // the data file's, for the decode check
};

// How a picture was stored.
enum TPreparedHow { phKept, phConverted, phScaled };

struct TPrepared {
  std::string StoredName;
  std::vector<std::uint8_t> Payload;
  std::int64_t InputBytes = 0;
  TSize Size{0, 0};  // as stored
  TPreparedHow How = phKept;
};

// The upright size `size` is scaled down to so that it fits `box`, keeping its
// aspect ratio; `size` itself when it fits already.
TSize FittedSize(TSize size, TSize box);

// Memory shared by pictures prepared at the same time: a picture waits until
// what it needs fits beside the others (one alone always goes ahead), so that
// many large photos on many threads stay within the limit.
class TMemoryBudget {
 public:
  explicit TMemoryBudget(std::int64_t limit) : FLimit(limit) {}
  class TTicket {
   public:
    TTicket(TMemoryBudget* budget, std::int64_t bytes) : FBudget(budget), FBytes(bytes) {}
    TTicket(TTicket&& other) noexcept
        : FBudget(std::exchange(other.FBudget, nullptr)), FBytes(other.FBytes) {}
    TTicket& operator=(TTicket&&) = delete;
    ~TTicket() {
      if (FBudget) FBudget->Give(FBytes);
    }

   private:
    TMemoryBudget* FBudget;
    std::int64_t FBytes;
  };
  TTicket Take(std::int64_t bytes);

 private:
  void Give(std::int64_t bytes);
  std::mutex FLock;
  std::condition_variable FChanged;
  std::int64_t FLimit;
  std::int64_t FUsed = 0;
};

// Reads `path` and prepares it; throws EPrepareError (or a stream error
// naming the file). `storedName` is the name asked for. The decoded picture's
// memory is taken from `budget` when one is given.
TPrepared PreparePicture(const std::string& path, const std::string& storedName,
                         const TPrepareOptions& options, TMemoryBudget* budget = nullptr);

}  // namespace sv
