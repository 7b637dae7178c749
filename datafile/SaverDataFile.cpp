/*
 * Converts the settings record, the counts block and the directory entries between raw bytes and
 * plain structs. Each Parse function picks fields from fixed offsets with the Get helpers, and its
 * Serialize partner puts the same fields back with the Put helpers, so a parsed record serializes
 * to the bytes it came from. The assertions at the top tie offsets to field widths at compile
 * time, which that round trip relies on. Parsing checks no ranges: counts, offsets and sizes come
 * back as stored, and the caller has to judge them.
 */
#include "datafile/SaverDataFile.h"

#include <algorithm>
#include <cstring>

namespace sv {

// The layout is fixed by files that already exist; these checks keep the
// offset tables and the field widths from drifting apart.
static_assert(SettingsOffset::ImageSizeMode == SettingsOffset::Reserved0 + 256);
// Each link says that a field starts where the one before it ends, so a changed width stops the
// build instead of shifting the later fields.
static_assert(SettingsOffset::IntervalSeconds == SettingsOffset::ImageSizeMode + 4);
static_assert(SettingsOffset::SequenceMode == SettingsOffset::IntervalSeconds + 4);
static_assert(SettingsOffset::BackgroundColor == SettingsOffset::SequenceMode + 4);
static_assert(SettingsOffset::SoundOff == SettingsOffset::BackgroundColor + 4);
static_assert(SettingsOffset::EffectFlags == SettingsOffset::SoundOff + 4);
// 276 + 4 * 16 = 340.
static_assert(SettingsOffset::AuthorUrl == SettingsOffset::EffectFlags + 4 * kEffectFlagCount);
// The extra 1 is the length byte: 340 + 250 + 1 = 591.
static_assert(SettingsOffset::AuthorCompanyName == SettingsOffset::AuthorUrl + kAuthorTextMax + 1);
static_assert(SettingsOffset::AuthorCopyright == SettingsOffset::AuthorCompanyName + kAuthorTextMax + 1);
static_assert(SettingsOffset::Reserved1093 == SettingsOffset::AuthorCopyright + kAuthorTextMax + 1);
static_assert(SettingsOffset::Reserved1093 + 3 == kSettingsSize);
static_assert(kSettingsSize == 1096);
// The copies below take their length from the struct's arrays, so these must be exactly as wide as
// the ranges in the file.
static_assert(sizeof(SaverSettings{}.Reserved0) == 256);
static_assert(sizeof(SaverSettings{}.Reserved1093) == 3);
static_assert(sizeof(SaverSettings{}.AuthorUrl.Bytes) == kAuthorTextMax + 1);

static_assert(kCountsOffset == kSettingsSize);
static_assert(CountsOffset::SoundCount + 4 == kCountsSize);
// 1096 + 12 = 1108: the directory follows the counts block directly.
static_assert(kDirectoryOffset == kCountsOffset + kCountsSize);
static_assert(kDirectoryOffset == 1108);

static_assert(MediaEntryOffset::PayloadOffset == MediaEntryOffset::Reserved + 4);
static_assert(MediaEntryOffset::PayloadSize == MediaEntryOffset::PayloadOffset + 4);
static_assert(MediaEntryOffset::FileName == MediaEntryOffset::PayloadSize + 4);
// 12 + 83 + 1 = 96, so the name fills the rest of the entry.
static_assert(MediaEntryOffset::FileName + kFileNameMax + 1 == kEntrySize);
static_assert(sizeof(MediaEntry{}.FileName.Bytes) == kFileNameMax + 1);
static_assert(kEntrySize == 96);
static_assert(EntryOffset(3) == 1396 && EntryOffset(4) == 1492);

namespace {

std::uint32_t GetU32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit. Bytes D4 C3 B2 A1 give 0xA1B2C3D4 on any host.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Two's complement by definition in C++20, so the conversion keeps the bits.
std::int32_t GetI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(GetU32(p));
}

void PutU32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
  p[2] = static_cast<std::uint8_t>(value >> 16);
  p[3] = static_cast<std::uint8_t>(value >> 24);
}

void PutI32(std::uint8_t* p, std::int32_t value) {
  // The conversion wraps modulo 2^32, so -7 becomes 0xFFFFFFF9 and is stored as F9 FF FF FF.
  PutU32(p, static_cast<std::uint32_t>(value));
}

template <std::size_t Max>
void GetString(const std::uint8_t* p, TShortString<Max>& field) {
  // Copies the length byte and all Max bytes after it, unclamped, so a bad length or leftover tail
  // survives a rewrite. p must have Max + 1 readable bytes.
  std::memcpy(field.Bytes.data(), p, field.Bytes.size());
}

template <std::size_t Max>
void PutString(std::uint8_t* p, const TShortString<Max>& field) {
  std::memcpy(p, field.Bytes.data(), field.Bytes.size());
}

}  // namespace

template <std::size_t Max>
std::string TShortString<Max>::Text() const {
  // Without the clamp, a length byte of 90 in an 83-character field would read past the array.
  std::size_t length = std::min<std::size_t>(Bytes[0], Max);
  return std::string(reinterpret_cast<const char*>(Bytes.data() + 1), length);
}

template <std::size_t Max>
void TShortString<Max>::SetText(std::string_view text) {
  std::size_t length = std::min(text.size(), Max);
  // Clears what a longer earlier text left behind. The argument must not view this field's own
  // Bytes, which are wiped before the copy.
  Bytes.fill(0);
  // Fits one byte, since both instantiated widths, 250 and 83, are below 256.
  Bytes[0] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, Bytes.begin() + 1);
}

// The member bodies are visible only here, so a field of another width needs its own instantiation
// in this place.
template struct TShortString<kAuthorTextMax>;
template struct TShortString<kFileNameMax>;

// The fixed-extent span obliges the caller to supply exactly 1096 bytes, which is why the offsets
// need no run-time bounds checks.
SaverSettings ParseSettings(std::span<const std::uint8_t, kSettingsSize> bytes) {
  namespace O = SettingsOffset;
  const std::uint8_t* p = bytes.data();
  SaverSettings s;
  std::memcpy(s.Reserved0.data(), p + O::Reserved0, s.Reserved0.size());
  s.ImageSizeMode = GetI32(p + O::ImageSizeMode);
  s.IntervalSeconds = GetI32(p + O::IntervalSeconds);
  s.SequenceMode = GetI32(p + O::SequenceMode);
  s.BackgroundColor = GetU32(p + O::BackgroundColor);
  s.SoundOff = GetI32(p + O::SoundOff);
  // Flags lie 4 bytes apart, so flag 15 is read from 276 + 60 = 336. Values other than 0 and 1 are
  // kept as they are.
  for (std::size_t k = 0; k < kEffectFlagCount; ++k) s.EffectFlags[k] = GetI32(p + O::EffectFlags + 4 * k);
  GetString(p + O::AuthorUrl, s.AuthorUrl);
  GetString(p + O::AuthorCompanyName, s.AuthorCompanyName);
  GetString(p + O::AuthorCopyright, s.AuthorCopyright);
  std::memcpy(s.Reserved1093.data(), p + O::Reserved1093, s.Reserved1093.size());
  return s;
}

// Together the writes cover all 1096 bytes, so out may hold anything beforehand. A field added to
// the struct must be handled both here and in ParseSettings, or it is lost on a rewrite.
void SerializeSettings(const SaverSettings& s, std::span<std::uint8_t, kSettingsSize> out) {
  namespace O = SettingsOffset;
  std::uint8_t* p = out.data();
  std::memcpy(p + O::Reserved0, s.Reserved0.data(), s.Reserved0.size());
  PutI32(p + O::ImageSizeMode, s.ImageSizeMode);
  PutI32(p + O::IntervalSeconds, s.IntervalSeconds);
  PutI32(p + O::SequenceMode, s.SequenceMode);
  PutU32(p + O::BackgroundColor, s.BackgroundColor);
  PutI32(p + O::SoundOff, s.SoundOff);
  for (std::size_t k = 0; k < kEffectFlagCount; ++k) PutI32(p + O::EffectFlags + 4 * k, s.EffectFlags[k]);
  PutString(p + O::AuthorUrl, s.AuthorUrl);
  PutString(p + O::AuthorCompanyName, s.AuthorCompanyName);
  PutString(p + O::AuthorCopyright, s.AuthorCopyright);
  std::memcpy(p + O::Reserved1093, s.Reserved1093.data(), s.Reserved1093.size());
}

MediaCounts ParseCounts(std::span<const std::uint8_t, kCountsSize> bytes) {
  const std::uint8_t* p = bytes.data();
  MediaCounts c;
  c.ImageCount = GetI32(p + CountsOffset::ImageCount);
  c.Reserved = GetI32(p + CountsOffset::Reserved);
  c.SoundCount = GetI32(p + CountsOffset::SoundCount);
  return c;
}

void SerializeCounts(const MediaCounts& c, std::span<std::uint8_t, kCountsSize> out) {
  std::uint8_t* p = out.data();
  PutI32(p + CountsOffset::ImageCount, c.ImageCount);
  // Written back although nothing interprets it, so that rewriting the counts doesn't alter it.
  PutI32(p + CountsOffset::Reserved, c.Reserved);
  PutI32(p + CountsOffset::SoundCount, c.SoundCount);
}

MediaEntry ParseEntry(std::span<const std::uint8_t, kEntrySize> bytes) {
  const std::uint8_t* p = bytes.data();
  MediaEntry e;
  e.Reserved = GetU32(p + MediaEntryOffset::Reserved);
  e.PayloadOffset = GetI32(p + MediaEntryOffset::PayloadOffset);
  e.PayloadSize = GetI32(p + MediaEntryOffset::PayloadSize);
  // A length byte above 83 is kept here; LengthValid reports it and Text clamps it.
  GetString(p + MediaEntryOffset::FileName, e.FileName);
  return e;
}

void SerializeEntry(const MediaEntry& e, std::span<std::uint8_t, kEntrySize> out) {
  std::uint8_t* p = out.data();
  PutU32(p + MediaEntryOffset::Reserved, e.Reserved);
  PutI32(p + MediaEntryOffset::PayloadOffset, e.PayloadOffset);
  PutI32(p + MediaEntryOffset::PayloadSize, e.PayloadSize);
  PutString(p + MediaEntryOffset::FileName, e.FileName);
}

bool IsJpegName(std::string_view fileName) {
  // The comparison text is upper case because the extension is upper-cased before comparing.
  return HasExtension(fileName, ".JPG");
}

}  // namespace sv
