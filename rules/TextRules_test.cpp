/*
 * Runs the integer rule and the extension rules over tables of inputs, many of them one step
 * inside or outside a limit. The integer table is a parameterised suite, so each text is a test of
 * its own; the file name tables are looped over inside one test each. Each failure message quotes
 * the input, which makes trailing spaces visible.
 */
#include "rules/TextRules.h"

#include <gtest/gtest.h>

#include <utility>

namespace sv {
namespace {

struct TIntegerCase {
  const char* Text;
  bool Valid;
  // Not looked at when Valid is false.
  std::int32_t Value;
};

class IntegerRuleTest : public testing::TestWithParam<TIntegerCase> {};

TEST_P(IntegerRuleTest, ReadsOnlyWhatTheRuleAllows) {
  const TIntegerCase& c = GetParam();
  // A start value that no row expects, so a refused text that still wrote to value would show.
  std::int32_t value = -77;
  EXPECT_EQ(TryParseInteger(c.Text, value), c.Valid) << '"' << c.Text << '"';
  EXPECT_EQ(value, c.Valid ? c.Value : -77) << '"' << c.Text << '"';
}

// The limits come in pairs: 2147483647 passes and 2147483648 fails, while the negative side
// reaches one further, to -2147483648. Hex is a bit pattern, so "$FFFFFFFF" is -1 and "$-1" fails
// at the sign.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerRuleTest,
    testing::Values(TIntegerCase{"1234", true, 1234}, TIntegerCase{"+17", true, 17},
                    TIntegerCase{"-17", true, -17}, TIntegerCase{"0", true, 0}, TIntegerCase{"007", true, 7},
                    TIntegerCase{"2147483647", true, 2147483647},
                    TIntegerCase{"-2147483648", true, INT32_MIN}, TIntegerCase{"2147483648", false, 0},
                    TIntegerCase{"-2147483649", false, 0}, TIntegerCase{"99999999999999999999", false, 0},
                    TIntegerCase{"$1A", true, 26}, TIntegerCase{"$1a", true, 26},
                    TIntegerCase{"$FFFFFFFF", true, -1}, TIntegerCase{"$80000000", true, INT32_MIN},
                    TIntegerCase{"$100000000", false, 0}, TIntegerCase{"$", false, 0},
                    TIntegerCase{"$G", false, 0}, TIntegerCase{"$-1", false, 0},
                    TIntegerCase{"   42", true, 42}, TIntegerCase{"  $2a", true, 42},
                    TIntegerCase{"\t42", false, 0}, TIntegerCase{"42 ", false, 0},
                    TIntegerCase{"12x", false, 0}, TIntegerCase{"abc", false, 0}, TIntegerCase{"", false, 0},
                    TIntegerCase{"   ", false, 0}, TIntegerCase{"+", false, 0}, TIntegerCase{"-", false, 0},
                    TIntegerCase{"+-1", false, 0}, TIntegerCase{"0x1A", false, 0}));

TEST(FileNameRules, ExtensionOf) {
  // Spaces after the extension stay part of it, and a forward slash does not end it: "a.b/c" gives
  // ".b/c".
  const std::pair<const char*, const char*> cases[] = {
      {"Song.Mp3", ".Mp3"},
      {"photo.jpg ", ".jpg "},
      {"music", ""},
      {"x.tar.gz", ".gz"},
      {"dir.d\\name", ""},
      {"a.b:stream", ""},
      {"dir\\a.bmp", ".bmp"},
      {"C:a.wav", ".wav"},
      {".", "."},
      {"", ""},
      {"a.b/c", ".b/c"},
      {"Song.wav  ", ".wav  "},
  };
  for (auto [name, ext] : cases) EXPECT_EQ(ExtensionOf(name), ext) << '"' << name << '"';
}

// The sound's player is chosen by ".MP3" on the extracted file's full path,
// the pictures' decoder by ".JPG" on the stored name (IsJpegName).
TEST(FileNameRules, HasExtensionComparesInUpperCase) {
  // In "C:\W.mp3\vyrcurrf" the only dot is in the folder name, so the extension is empty and does
  // not match.
  struct {
    const char* Name;
    const char* Extension;
    bool Has;
  } cases[] = {{"C:\\W\\vyrcurrf.mp3", ".MP3", true},
               {"C:\\W\\vyrcurrf.mP3", ".MP3", true},
               {"C:\\W\\vyrcurrf.mp2", ".MP3", false},
               {"C:\\W.mp3\\vyrcurrf", ".MP3", false},
               {"/home/u/Slidesaver/vyrcurrf.MP3", ".MP3", true},
               {"", ".MP3", false},
               {".MP3", ".MP3", true},
               {"a.mp3 ", ".MP3", false},
               {"a.Jpg", ".JPG", true},
               {"a.jpeg", ".JPG", false},
               {"a.jpg:b", ".JPG", false}};
  for (const auto& c : cases)
    EXPECT_EQ(HasExtension(c.Name, c.Extension), c.Has) << '"' << c.Name << "\" " << c.Extension;
}

}  // namespace
}  // namespace sv
