// Assembling a complete data file: the settings record, the counts, the
// directory and the payloads in the order the player expects (pictures first,
// then sounds, the last sound being the one that plays). Used by the authoring
// tool and by every test that needs a data file.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "datafile/SaverDataFile.h"

namespace sv {

// A stored name or text that does not fit its field, or a file too large for
// the format's 32-bit offsets.
class EPackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings dialog's start values: interval 5, "Original", all sixteen
// effects on, directory order, sound on, black background, empty texts.
SaverSettings DefaultSettings();

struct TPackItem {
  std::string FileName;  // stored name, at most 83 bytes
  std::vector<std::uint8_t> Payload;
  std::uint32_t Reserved = 0;  // the entry's uninterpreted first four bytes
  // The stored bytes after the name; empty means zeros.
  std::vector<std::uint8_t> NameTail;
};

struct TDataFilePack {
  SaverSettings Settings = DefaultSettings();
  std::int32_t CountsReserved = 0;
  std::vector<TPackItem> Pictures;
  std::vector<TPackItem> Sounds;

  // The whole file; throws EPackError.
  std::vector<std::uint8_t> Bytes() const;
  // Only the settings record, the counts and the directory, for payloads of
  // `payloadSizes` bytes (pictures, then sounds) that follow it in this order
  // and are written separately; the items' Payload is not looked at.
  std::vector<std::uint8_t> Head(std::span<const std::int64_t> payloadSizes) const;
  // Writes Bytes() to `path`; a file that could not be written in full is
  // removed. Throws EPackError or an EStreamError.
  void WriteTo(const std::string& path) const;
};

// Stores `text` in a field of Max characters; throws EPackError when longer.
template <std::size_t Max>
void SetCheckedText(TShortString<Max>& field, std::string_view text, std::string_view what) {
  if (text.size() > Max)
    throw EPackError(std::string(what) + " is " + std::to_string(text.size()) + " characters long; at most " +
                     std::to_string(Max) + " fit");
  field.SetText(text);
}

}  // namespace sv
