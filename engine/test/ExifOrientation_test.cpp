/*
 * Checks that the orientation tag is read from the raw bytes of a JPEG, and that a picture is then
 * turned upright by it. The files are built in memory: a tag becomes a TIFF block, the block an
 * APP1 segment, and the segment goes right after the start marker of a small JPEG. Whatever can't
 * be read must give 1, the normal orientation, so the damaged files carry a value other than 1 and
 * a result of 1 shows that the tag was refused. The turning is checked apart from the files, on
 * six pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ExifOrientation.h"
#include "tests/support/DataFiles.h"

namespace sv {
namespace {

// Encoded once and returned by copy, so callers may change their bytes while its size stays fixed;
// the segment arithmetic below relies on that size.
std::vector<std::uint8_t> SmallJpeg() {
  static const std::vector<std::uint8_t> jpeg = test::EncodeJpeg(test::MakePattern(9, 7));
  return jpeg;
}

std::vector<std::uint8_t> Tagged(const test::TExifTag& tag) {
  return test::WithApp1(SmallJpeg(), test::ExifTiff(tag));
}

TEST(JpegOrientation, ReadsEveryValueInBothByteOrders) {
  for (bool big : {false, true})
    for (std::uint16_t value = 1; value <= 8; ++value) {
      test::TExifTag tag;
      tag.BigEndian = big;
      tag.Value = value;
      // Value 1 is also the answer for a missing tag, so only 2 to 8 prove that the tag was read.
      EXPECT_EQ(JpegOrientation(Tagged(tag)), value) << (big ? "MM " : "II ") << value;
    }
}

struct TOrientationCase {
  // Becomes part of the test's name, so it must be unique and hold no spaces or punctuation.
  std::string Name;
  std::vector<std::uint8_t> Jpeg;
  std::int32_t Expected;
};

std::vector<TOrientationCase> OrientationCases() {
  std::vector<TOrientationCase> cases;
  auto tag = [](auto change) {
    test::TExifTag t;
    t.Value = 6;
    change(t);
    return t;
  };
  const std::vector<std::uint8_t> rotated = Tagged(tag([](test::TExifTag&) {}));
  cases.push_back({"Untagged", SmallJpeg(), 1});
  cases.push_back({"Tagged", rotated, 6});
  cases.push_back({"ValueZero", Tagged(tag([](test::TExifTag& t) { t.Value = 0; })), 1});
  cases.push_back({"ValueNine", Tagged(tag([](test::TExifTag& t) { t.Value = 9; })), 1});
  cases.push_back({"ValueHuge", Tagged(tag([](test::TExifTag& t) { t.Value = 0xFFFF; })), 1});
  // Type 4 is a 32-bit LONG; the orientation has to be a SHORT, type 3.
  cases.push_back({"TypeLong", Tagged(tag([](test::TExifTag& t) { t.Type = 4; })), 1});
  cases.push_back({"CountZero", Tagged(tag([](test::TExifTag& t) { t.Count = 0; })), 1});
  cases.push_back({"OtherTag", Tagged(tag([](test::TExifTag& t) { t.Tag = 0x0110; })), 1});

  // Damaged TIFF blocks inside a well-formed segment.
  auto body = [](auto change) {
    test::TExifTag t;
    t.Value = 8;
    // The block is damaged before it is wrapped, so the segment's length still fits a block that
    // `change` made shorter.
    std::vector<std::uint8_t> b = test::ExifTiff(t);
    change(b);
    return test::WithApp1(SmallJpeg(), b);
  };
  cases.push_back({"ByteOrderUnknown", body([](std::vector<std::uint8_t>& b) { b[0] = b[1] = 'X'; }), 1});
  cases.push_back({"MagicWrong", body([](std::vector<std::uint8_t>& b) { b[2] = 43; }), 1});
  cases.push_back({"DirectoryPastEnd", body([](std::vector<std::uint8_t>& b) { b[4] = 0xF0; }), 1});
  // The directory offset starts at byte 4; here it equals the block's size, leaving no byte for
  // the entry count.
  cases.push_back({"DirectoryAtEnd",
                   body([](std::vector<std::uint8_t>& b) { b[4] = static_cast<std::uint8_t>(b.size()); }),
                   1});
  // A count of 65535 is more than the block holds, yet the tag is found before the data runs out,
  // so 8 is still read.
  cases.push_back({"EntryCountHuge", body([](std::vector<std::uint8_t>& b) { b[8] = b[9] = 0xFF; }), 8});
  // With a count of 1 the search ends before the orientation entry, which is not the first.
  cases.push_back({"EntryCountShort", body([](std::vector<std::uint8_t>& b) { b[8] = 1; }), 1});
  cases.push_back({"EntryCutShort", body([](std::vector<std::uint8_t>& b) { b.resize(b.size() - 10); }), 1});
  cases.push_back({"TiffEmpty", test::WithApp1(SmallJpeg(), {}), 1});
  cases.push_back({"TiffTiny", test::WithApp1(SmallJpeg(), {'I', 'I', 42}), 1});

  // Segments around the Exif one.
  test::TExifTag five;
  five.Value = 5;
  // The outer call inserts last and therefore lands first in the file. The explicit length 29
  // keeps the identifier's closing zero: 28 characters and one more.
  cases.push_back({"XmpSegmentFirst",
                   test::WithApp1(test::WithApp1(SmallJpeg(), test::ExifTiff(five)), {'<', 'x', '>'},
                                  std::string("http://ns.adobe.com/xap/1.0/\0", 29)),
                   5});
  cases.push_back(
      {"OnlyXmpSegment",
       test::WithApp1(SmallJpeg(), test::ExifTiff(five), std::string("http://ns.adobe.com/xap/1.0/\0", 29)),
       1});
  cases.push_back({"IdentifierWithoutZeros", test::WithApp1(SmallJpeg(), test::ExifTiff(five), "Exif"), 1});
  {
    // The segment's length runs past the end of the file.
    std::vector<std::uint8_t> cut(rotated.begin(), rotated.begin() + 20);
    // The 20 bytes are start marker 2, segment marker 2, length 2, identifier 6 and TIFF header 8.
    cases.push_back({"SegmentPastEnd", cut, 1});
    std::vector<std::uint8_t> bad = rotated;
    // The length counts its own two bytes, so no valid segment has less than 2.
    bad[4] = bad[5] = 0;  // length 0
    cases.push_back({"SegmentLengthZero", bad, 1});
    bad = rotated;
    bad[2] = 0x12;  // no marker where the first segment begins
    cases.push_back({"MarkerMissing", bad, 1});
    bad = rotated;
    bad[0] = 0;
    cases.push_back({"NotAJpeg", bad, 1});
  }
  {
    // Fill bytes and a restart marker before the segment are skipped.
    std::vector<std::uint8_t> padded(rotated.begin(), rotated.begin() + 2);
    padded.insert(padded.end(), {0xFF, 0xD0, 0xFF, 0xFF});
    padded.insert(padded.end(), rotated.begin() + 2, rotated.end());
    cases.push_back({"FillBytes", padded, 6});
  }
  {
    // An Exif segment that comes after the first scan is not the picture's.
    std::vector<std::uint8_t> late = SmallJpeg();
    late.resize(late.size() - 2);  // before EOI
    // The segment alone: from behind the 2-byte start marker up to where the rest of the small
    // JPEG, its size less 2, begins.
    const std::vector<std::uint8_t> segment(rotated.begin() + 2, rotated.end() - SmallJpeg().size() + 2);
    late.insert(late.end(), segment.begin(), segment.end());
    late.insert(late.end(), {0xFF, 0xD9});
    cases.push_back({"AfterTheScan", late, 1});
  }
  cases.push_back({"Empty", {}, 1});
  cases.push_back({"SoiOnly", {0xFF, 0xD8}, 1});
  return cases;
}

class JpegOrientationTest : public testing::TestWithParam<TOrientationCase> {};

TEST_P(JpegOrientationTest, DamagedOrMissingMeansNormal) {
  EXPECT_EQ(JpegOrientation(GetParam().Jpeg), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegOrientationTest, testing::ValuesIn(OrientationCases()),
                         [](const testing::TestParamInfo<TOrientationCase>& info) {
                           return info.param.Name;
                         });

// Every prefix of a tagged file: the reader never reads outside it.
TEST(JpegOrientation, EveryTruncationIsSafe) {
  const std::vector<std::uint8_t> full = Tagged(test::TExifTag{false, 0x0112, 3, 1, 7});
  const std::size_t segmentEnd = full.size() - SmallJpeg().size() + 2;
  for (std::size_t n = 0; n < segmentEnd + 8; ++n) {
    // An exact-size copy, so that bytes after the cut can't be picked up from `full`.
    const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    // The tag counts only once its whole segment is there; from then on the missing picture data
    // doesn't matter.
    EXPECT_EQ(JpegOrientation(cut), n >= segmentEnd ? 7 : 1) << n << " bytes";
  }
}

// A 3 x 2 picture turned upright: rows of letters as a person would write them.
TEST(OrientPicture, TurnsTheEightWays) {
  //   a b c
  //   d e f
  TBitmap32 stored(3, 2);
  const char* letters = "abcdef";
  for (int i = 0; i < 6; ++i) stored.SetPixel(i % 3, i / 3, static_cast<std::uint32_t>(letters[i]));
  // Indexed by orientation, hence the unused entry 0. For 6 the left column, read upwards, becomes
  // the top row: "da". From 5 on the sides swap, 3 x 2 to 2 x 3.
  const char* expected[9] = {nullptr,    "abc/def",  "cba/fed",  "fed/cba", "def/abc",
                             "ad/be/cf", "da/eb/fc", "fc/eb/da", "cf/be/ad"};
  for (std::int32_t o = 1; o <= 8; ++o) {
    TBitmap32 upright;
    OrientPicture(stored, static_cast<TOrientation>(o), upright);
    std::string seen;
    for (std::int32_t y = 0; y < upright.Height(); ++y) {
      if (y) seen += '/';
      for (std::int32_t x = 0; x < upright.Width(); ++x) seen += static_cast<char>(upright.Pixel(x, y));
    }
    EXPECT_EQ(seen, expected[o]) << "orientation " << o;
    // The size worked out without turning must agree with the turned bitmap.
    const TSize size = UprightSize({3, 2}, static_cast<TOrientation>(o));
    EXPECT_EQ(size.Width, upright.Width());
    EXPECT_EQ(size.Height, upright.Height());
  }
}

}  // namespace
}  // namespace sv
