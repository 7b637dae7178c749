// The records of a saver data file (.vyr) and their exact byte layout.
//
// All integers are 32-bit little-endian two's complement; texts are
// length-prefixed single-byte strings. The structs below are plain values:
// they are never read or written by copying memory, only through Parse* and
// Serialize*, so the host's packing and byte order do not matter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rules/TextRules.h"

namespace sv {

inline constexpr std::size_t kSettingsSize = 1096;
inline constexpr std::size_t kCountsOffset = 1096;
inline constexpr std::size_t kCountsSize = 12;
inline constexpr std::size_t kDirectoryOffset = 1108;
inline constexpr std::size_t kEntrySize = 96;
inline constexpr std::size_t kEffectFlagCount = 16;
inline constexpr std::size_t kAuthorTextMax = 250;
inline constexpr std::size_t kFileNameMax = 83;

// Byte offsets of the settings fields inside the 1096-byte record.
namespace SettingsOffset {
inline constexpr std::size_t Reserved0 = 0;  // 256 bytes, carried through untouched
inline constexpr std::size_t ImageSizeMode = 256;
inline constexpr std::size_t IntervalSeconds = 260;
inline constexpr std::size_t SequenceMode = 264;
inline constexpr std::size_t BackgroundColor = 268;
inline constexpr std::size_t SoundOff = 272;
inline constexpr std::size_t EffectFlags = 276;  // 16 x 4 bytes
inline constexpr std::size_t AuthorUrl = 340;
inline constexpr std::size_t AuthorCompanyName = 591;
inline constexpr std::size_t AuthorCopyright = 842;
inline constexpr std::size_t Reserved1093 = 1093;  // 3 bytes
}  // namespace SettingsOffset

// Byte offsets inside the 12-byte counts block (file offsets 1096 to 1107).
namespace CountsOffset {
inline constexpr std::size_t ImageCount = 0;
inline constexpr std::size_t Reserved = 4;
inline constexpr std::size_t SoundCount = 8;
}  // namespace CountsOffset

// Byte offsets inside one 96-byte directory entry.
namespace MediaEntryOffset {
inline constexpr std::size_t Reserved = 0;
inline constexpr std::size_t PayloadOffset = 4;
inline constexpr std::size_t PayloadSize = 8;
inline constexpr std::size_t FileName = 12;  // 84 bytes: length byte and 83 characters
}  // namespace MediaEntryOffset

// A length-prefixed string field of Max characters: the length byte followed by
// Max bytes. The bytes after the text are kept, so a field written back is the
// field that was read.
template <std::size_t Max>
struct TShortString {
  std::array<std::uint8_t, Max + 1> Bytes{};

  // The stored text; a length byte above Max is clamped to Max.
  std::string Text() const;
  // Stores up to Max bytes of text (longer text is cut); the tail is zeroed.
  void SetText(std::string_view text);
  bool LengthValid() const { return Bytes[0] <= Max; }
};
extern template struct TShortString<kAuthorTextMax>;
extern template struct TShortString<kFileNameMax>;

// EffectFlags index k of each check box, in record order.
enum TEffectFlag : int {
  efBlindHorizental = 0,
  efBlindVertical = 1,
  efDissolveLarge = 2,
  efDissolveSmall = 3,
  efLinesHorizental = 4,
  efLinesVertical = 5,
  efZoomIn = 6,
  efZoomOut = 7,
  efSlideDown = 8,
  efSlideUp = 9,
  efSlideLeft = 10,
  efSlideRight = 11,
  efWipeDown = 12,
  efWipeUp = 13,
  efWipeLeft = 14,
  efWipeRight = 15,
};

// The check-box name and the dialog's caption of each effect flag, by k.
struct TEffectFlagInfo {
  std::string_view CheckBox;
  std::string_view Caption;
};
inline constexpr std::array<TEffectFlagInfo, kEffectFlagCount> kEffectFlagInfo{{
    {"BlindHorizental", " Blind Horizental"},
    {"BlindVertical", " Blind Vertical"},
    {"DissolveLarge", " Bias Left Up"},
    {"DissolveSmall", " Bias Right Up"},
    {"LinesHorizental", " Bias Left Down"},
    {"LinesVertical", " Bias Right Down"},
    {"ZoomIn", " Zoom In"},
    {"ZoomOut", " Zoom Out"},
    {"SlideDown", " Slide Down"},
    {"SlideUp", " Slide Up"},
    {"SlideLeft", " Slide Left"},
    {"SlideRight", " Slide Right"},
    {"WipeDown", " Wipe Down"},
    {"WipeUp", " Wipe Up"},
    {"WipeLeft", " Wipe Left"},
    {"WipeRight", " Wipe Right"},
}};

struct SaverSettings {
  std::array<std::uint8_t, 256> Reserved0{};
  std::int32_t ImageSizeMode = 0;                            // 1: "Original", else fit to screen
  std::int32_t IntervalSeconds = 0;                          // seconds each picture stays
  std::int32_t SequenceMode = 0;                             // 1: directory order, else random
  std::uint32_t BackgroundColor = 0;                         // 0x00BBGGRR
  std::int32_t SoundOff = 0;                                 // non-zero silences the saver
  std::array<std::int32_t, kEffectFlagCount> EffectFlags{};  // set only when exactly 1
  TShortString<kAuthorTextMax> AuthorUrl;
  TShortString<kAuthorTextMax> AuthorCompanyName;
  TShortString<kAuthorTextMax> AuthorCopyright;
  std::array<std::uint8_t, 3> Reserved1093{};
};

struct MediaCounts {
  std::int32_t ImageCount = 0;
  std::int32_t Reserved = 0;  // not interpreted
  std::int32_t SoundCount = 0;
};

struct MediaEntry {
  std::uint32_t Reserved = 0;  // not interpreted
  std::int32_t PayloadOffset = 0;
  std::int32_t PayloadSize = 0;
  TShortString<kFileNameMax> FileName;
};

SaverSettings ParseSettings(std::span<const std::uint8_t, kSettingsSize> bytes);
void SerializeSettings(const SaverSettings& settings, std::span<std::uint8_t, kSettingsSize> out);
MediaCounts ParseCounts(std::span<const std::uint8_t, kCountsSize> bytes);
void SerializeCounts(const MediaCounts& counts, std::span<std::uint8_t, kCountsSize> out);
MediaEntry ParseEntry(std::span<const std::uint8_t, kEntrySize> bytes);
void SerializeEntry(const MediaEntry& entry, std::span<std::uint8_t, kEntrySize> out);

// File offset of directory entry `index`.
constexpr std::int64_t EntryOffset(std::int64_t index) {
  return static_cast<std::int64_t>(kDirectoryOffset) + static_cast<std::int64_t>(kEntrySize) * index;
}

// True when ExtensionOf(fileName), ASCII letters upper-cased, is ".JPG".
bool IsJpegName(std::string_view fileName);

}  // namespace sv
