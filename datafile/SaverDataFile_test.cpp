/*
 * Checks the byte layout of the saver data file records from the outside. The layout tests set one
 * field, serialize and look at the raw bytes, or lay down raw bytes and parse them; the random
 * test runs both directions together. Expected offsets are written as plain numbers, so a changed
 * constant in the header shows up as a failure and isn't followed silently. The last tests cover
 * the short strings and the file name rule.
 */
#include "datafile/SaverDataFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace sv {
namespace {

// Assembles the value without using the code under test, so a mistake in its integer helpers can't
// cancel itself out. at + 3 must lie inside the vector.
std::uint32_t LittleEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::vector<std::uint8_t> Serialized(const SaverSettings& s) {
  std::vector<std::uint8_t> bytes(kSettingsSize, 0);
  // The span's extent is fixed at compile time while the vector's size is not, so the pointer and
  // length are passed by hand.
  SerializeSettings(s, std::span<std::uint8_t, kSettingsSize>(bytes.data(), kSettingsSize));
  return bytes;
}

struct TFieldCase {
  const char* Name;
  std::size_t Offset;
  // Takes the raw 32 bits for signed and unsigned fields alike, so one loop can drive them all.
  std::function<void(SaverSettings&, std::uint32_t)> Set;
};

std::vector<TFieldCase> SettingsFields() {
  std::vector<TFieldCase> cases = {
      {"ImageSizeMode", 256, [](SaverSettings& s, std::uint32_t v) { s.ImageSizeMode = std::int32_t(v); }},
      {"IntervalSeconds", 260,
       [](SaverSettings& s, std::uint32_t v) { s.IntervalSeconds = std::int32_t(v); }},
      {"SequenceMode", 264, [](SaverSettings& s, std::uint32_t v) { s.SequenceMode = std::int32_t(v); }},
      {"BackgroundColor", 268, [](SaverSettings& s, std::uint32_t v) { s.BackgroundColor = v; }},
      {"SoundOff", 272, [](SaverSettings& s, std::uint32_t v) { s.SoundOff = std::int32_t(v); }},
  };
  // CheckBox.data() can serve as a C string because the table's views cover whole string literals.
  // k is captured by value, since the setters run after this loop has ended.
  for (std::size_t k = 0; k < kEffectFlagCount; ++k)
    cases.push_back({kEffectFlagInfo[k].CheckBox.data(), 276 + 4 * k,
                     [k](SaverSettings& s, std::uint32_t v) { s.EffectFlags[k] = std::int32_t(v); }});
  return cases;
}

TEST(SaverSettingsLayout, EachFieldLandsAtItsOffsetAndNowhereElse) {
  for (const TFieldCase& field : SettingsFields()) {
    SCOPED_TRACE(field.Name);
    SaverSettings s;
    // Mixing in the offset gives each field its own pattern: at 256 it is 0xA1B2C2D4. No byte of
    // the base pattern is zero.
    const std::uint32_t value = 0xA1B2C3D4u ^ static_cast<std::uint32_t>(field.Offset);
    field.Set(s, value);
    std::vector<std::uint8_t> bytes = Serialized(s);
    EXPECT_EQ(LittleEndianAt(bytes, field.Offset), value);
    // A default SaverSettings serializes to zeros, so a non-zero byte outside the field's four
    // means the write spilled over.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (i < field.Offset || i >= field.Offset + 4) {
        // ASSERT ends the test at the first stray byte, where EXPECT could report over a thousand.
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
      }
  }
}

TEST(SaverSettingsLayout, TextsAreLengthPrefixedAtTheirOffsets) {
  struct TCase {
    const char* Name;
    std::size_t Offset;
    // A pointer to member lets the same checks run on each of the three texts.
    TShortString<kAuthorTextMax> SaverSettings::*Field;
  };
  const TCase cases[] = {
      {"AuthorUrl", 340, &SaverSettings::AuthorUrl},
      {"AuthorCompanyName", 591, &SaverSettings::AuthorCompanyName},
      {"AuthorCopyright", 842, &SaverSettings::AuthorCopyright},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SaverSettings s;
    // Each text differs, so swapped fields would be noticed. "AuthorUrl text" has 14 characters:
    // byte 340 holds 14, the text fills 341 to 354, and 355 must be zero.
    std::string text = std::string(c.Name) + " text";
    (s.*c.Field).SetText(text);
    std::vector<std::uint8_t> bytes = Serialized(s);
    EXPECT_EQ(bytes[c.Offset], text.size());
    EXPECT_EQ(std::string(bytes.begin() + std::ptrdiff_t(c.Offset + 1),
                          bytes.begin() + std::ptrdiff_t(c.Offset + 1 + text.size())),
              text);
    // This is the last byte of the preceding field, for example 339 in the last effect flag, and
    // shows that nothing was written too early.
    EXPECT_EQ(bytes[c.Offset - 1], 0);
    EXPECT_EQ(bytes[c.Offset + 1 + text.size()], 0);
  }
}

TEST(SaverSettingsLayout, ReservedRangesAreCarriedThrough) {
  SaverSettings s;
  // Starting at 1 makes a shift by one byte visible; the value wraps to 0 at i = 255.
  for (std::size_t i = 0; i < s.Reserved0.size(); ++i) s.Reserved0[i] = std::uint8_t(i + 1);
  s.Reserved1093 = {0xEE, 0xDD, 0xCC};
  std::vector<std::uint8_t> bytes = Serialized(s);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(bytes[i], std::uint8_t(i + 1));
  EXPECT_EQ(bytes[1093], 0xEE);
  EXPECT_EQ(bytes[1094], 0xDD);
  EXPECT_EQ(bytes[1095], 0xCC);
}

TEST(SaverSettingsLayout, ValuesAreLittleEndianTwosComplement) {
  std::vector<std::uint8_t> bytes(kSettingsSize, 0);
  // 0xFFFFFFFD is -3 in two's complement, which also shows that the sign survives parsing.
  const std::uint8_t minusThree[] = {0xFD, 0xFF, 0xFF, 0xFF};
  // The lowest byte comes first, so these four read as 0x00332211.
  const std::uint8_t colour[] = {0x11, 0x22, 0x33, 0x00};
  std::copy(std::begin(minusThree), std::end(minusThree), bytes.begin() + 260);
  std::copy(std::begin(colour), std::end(colour), bytes.begin() + 268);
  SaverSettings s = ParseSettings(std::span<const std::uint8_t, kSettingsSize>(bytes.data(), kSettingsSize));
  EXPECT_EQ(s.IntervalSeconds, -3);
  EXPECT_EQ(s.BackgroundColor, 0x00332211u);
}

TEST(SaverDataFileRecords, RandomBytesSurviveParseAndSerialize) {
  // The fixed seed repeats the same bytes on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20261218);
  // Drawn as int because the standard distribution doesn't support 8-bit types; the value is
  // narrowed when stored.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::uint8_t> settings(kSettingsSize), counts(kCountsSize), entry(kEntrySize);
    // Random length bytes can exceed the field's maximum, such as 200 for a file name. The
    // comparisons then hold only if parsing keeps the length byte and the tail untouched.
    for (auto* v : {&settings, &counts, &entry})
      for (auto& b : *v) b = std::uint8_t(byte(random));

    std::vector<std::uint8_t> out(kSettingsSize);
    SerializeSettings(
        ParseSettings(std::span<const std::uint8_t, kSettingsSize>(settings.data(), kSettingsSize)),
        std::span<std::uint8_t, kSettingsSize>(out.data(), kSettingsSize));
    EXPECT_EQ(out, settings);

    // Resizes the buffer to the next record and clears it, so bytes from the previous one can't
    // satisfy the comparison.
    out.assign(kCountsSize, 0);
    SerializeCounts(ParseCounts(std::span<const std::uint8_t, kCountsSize>(counts.data(), kCountsSize)),
                    std::span<std::uint8_t, kCountsSize>(out.data(), kCountsSize));
    EXPECT_EQ(out, counts);

    out.assign(kEntrySize, 0);
    SerializeEntry(ParseEntry(std::span<const std::uint8_t, kEntrySize>(entry.data(), kEntrySize)),
                   std::span<std::uint8_t, kEntrySize>(out.data(), kEntrySize));
    EXPECT_EQ(out, entry);
  }
}

TEST(SaverDataFileRecords, CountsAndEntryFieldOffsets) {
  // Initialized in declaration order with twelve different bytes, so a swapped field or byte order
  // gives a wrong value.
  MediaCounts c{0x01020304, 0x05060708, 0x090A0B0C};
  std::vector<std::uint8_t> bytes(kCountsSize);
  SerializeCounts(c, std::span<std::uint8_t, kCountsSize>(bytes.data(), kCountsSize));
  EXPECT_EQ(LittleEndianAt(bytes, 0), 0x01020304u);
  EXPECT_EQ(LittleEndianAt(bytes, 4), 0x05060708u);
  EXPECT_EQ(LittleEndianAt(bytes, 8), 0x090A0B0Cu);

  MediaEntry e;
  e.Reserved = 0xCAFEF00D;
  e.PayloadOffset = 1492;
  // A negative size must pass through unchanged, as serializing doesn't validate it.
  e.PayloadSize = -7;
  e.FileName.SetText("Song.Mp3");
  bytes.assign(kEntrySize, 0);
  SerializeEntry(e, std::span<std::uint8_t, kEntrySize>(bytes.data(), kEntrySize));
  EXPECT_EQ(LittleEndianAt(bytes, 0), 0xCAFEF00Du);
  EXPECT_EQ(LittleEndianAt(bytes, 4), 1492u);
  EXPECT_EQ(std::int32_t(LittleEndianAt(bytes, 8)), -7);
  // "Song.Mp3" has 8 characters, so byte 12 holds 8 and the text occupies 13 to 20.
  EXPECT_EQ(bytes[12], 8);
  EXPECT_EQ(std::string(bytes.begin() + 13, bytes.begin() + 21), "Song.Mp3");
}

TEST(SaverDataFileRecords, EntryOffsets) {
  // Each step adds 96: entry 2 starts at 1108 + 192 = 1300.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 1108}, {1, 1204}, {2, 1300}, {3, 1396}, {4, 1492}};
  for (auto [index, offset] : cases) EXPECT_EQ(EntryOffset(index), offset) << index;
}

TEST(ShortString, LengthByteClampedCutAndTail) {
  TShortString<kFileNameMax> s;
  // Filling the whole field with text gives the later tail check something to find if SetText
  // fails to clear it.
  s.Bytes.fill('x');
  // 90 is above the maximum of 83, so the length is invalid and Text must stop at 83.
  s.Bytes[0] = 90;
  EXPECT_FALSE(s.LengthValid());
  EXPECT_EQ(s.Text().size(), kFileNameMax);

  s.SetText("abc");
  EXPECT_TRUE(s.LengthValid());
  EXPECT_EQ(s.Text(), "abc");
  // Starts at 4, after the length byte and three letters; an 'x' left from the fill would fail
  // here.
  for (std::size_t i = 4; i < s.Bytes.size(); ++i) EXPECT_EQ(s.Bytes[i], 0);

  // The last 17 of the 100 characters are cut.
  s.SetText(std::string(100, 'y'));
  EXPECT_EQ(s.Bytes[0], kFileNameMax);
  EXPECT_EQ(s.Text(), std::string(kFileNameMax, 'y'));
}

TEST(FileNameRules, IsJpegName) {
  // Only the last extension counts, in any letter case. ".jpeg", a trailing space and a name
  // without a dot are rejected, and so is a backslash after the dot.
  const std::pair<const char*, bool> cases[] = {
      {"a.jpg", true}, {"A.JPG", true},  {"a.Jpg", true},      {"a.jpeg", false},   {"a.jpg ", false},
      {"jpg", false},  {"a.bmp", false}, {"x.jpg.bmp", false}, {"x.bmp.jpg", true}, {"a.jpg\\b", false},
  };
  // The quotes in the message make a trailing space in the name visible.
  for (auto [name, jpeg] : cases) EXPECT_EQ(IsJpegName(name), jpeg) << '"' << name << '"';
}

}  // namespace
}  // namespace sv
