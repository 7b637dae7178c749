/*
 * Runs the slidepack commands and checks their exit codes, their messages and the files they
 * leave. RunTool calls a command in-process and captures both streams; the fixture makes the input
 * files in its temporary folder FDir. Results are then read back through the data file library or
 * compared byte for byte, so a wrong file is noticed even when the tool's own report looks right.
 * Refusals are listed in tables whose loops also look for leftover output under fixed names. Two
 * tests start the built program through a shell instead, to see the exit code a script would get.
 */
#include "tools/slidepack/Slidepack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "datafile/DataFile.h"
#include "datafile/DataFilePack.h"
#include "tests/support/FakeSystem.h"
#include "tools/slidepack/TestPictures.h"

namespace sv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct TResult {
  int Code;
  std::string Out, Err;
};

// Both streams go into strings, so a test can tell a result on the output from a message on the
// error stream. The arguments leave out the program's name: the first one is the command.
TResult RunTool(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = SlidepackCommand(args, out, err);
  return {code, out.str(), err.str()};
}

// Googletest builds a new fixture object for each test, so every test has its own FDir, and names
// such as p.bmp can be used again in another test without a clash.
class SlidepackTest : public ::testing::Test {
 protected:
  // A generated picture file in the temporary folder.
  std::string Picture(const std::string& name, const std::string& size,
                      const std::string& kind = "gradient") {
    std::string path = FDir.File(name);
    // The tool's own picture command makes the input, so a fault there shows up in nearly every
    // test here. EXPECT is used because the ASSERT macros cannot be used in a function that
    // returns a value; after a failure the path is still returned and later steps fail as well.
    TResult r = RunTool({"picture", path, "--size", size, "--kind", kind});
    EXPECT_EQ(r.Code, kExitOk) << r.Err;
    return path;
  }
  std::string Bytes(const std::string& name, std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // The pattern is repeatable and depends on the seed: with seed 7 it starts 7, 10, 29 (7^0,
    // 7^13, 7^26). The cast keeps the low eight bits. Two different seeds differ at every
    // position, so mixed-up files cannot compare equal. The result is no real sound, which create
    // accepts after --sound, but such bytes are refused as a picture.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed ^ (i * 13));
    std::string path = FDir.File(name);
    WriteWholeFile(path, bytes);
    return path;
  }
  TTempDir FDir;
};

TEST_F(SlidepackTest, CreateInfoExtractRoundTrip) {
  std::string a = Picture("first.jpg", "35x39");
  std::string b = Picture("second.bmp", "152x112", "checker");
  std::string c = Picture("third.jpg", "1366x768", "caption");
  std::string song = Bytes("Song.Mp3", 4321, 7);
  std::string vyr = FDir.File("Beach.vyr");

  // Options, pictures and a sound are mixed in one call on purpose: options may stand before or
  // between the files, and --sound takes just the one value after it.
  TResult created = RunTool({"create",
                             vyr,
                             "--interval",
                             "9",
                             "--order",
                             "random",
                             "--background",
                             "#102030",
                             "--url",
                             "http://example.org/",
                             "--company",
                             "Example Ltd",
                             "--copyright",
                             "(c) 2026",
                             "--WipeUp",
                             "off",
                             a,
                             b,
                             c,
                             "--sound",
                             song});
  ASSERT_EQ(created.Code, kExitOk) << created.Err;

  TResult info = RunTool({"info", vyr});
  ASSERT_EQ(info.Code, kExitOk) << info.Err;
  // Each line is looked for on its own, so the order of the report is not fixed here. The spacing
  // inside a line is, and a change to the column widths in info has to be repeated in this list.
  for (const char* line :
       {"IntervalSeconds:   9", "SequenceMode:      0 (random order)",
        "BackgroundColor:   0x00302010 (#102030)", "ImageSizeMode:     1 (Original)",
        "SoundOff:          0 (sound plays)", "WipeUp           0 off", "WipeDown         1 on",
        "AuthorUrl:         \"http://example.org/\"", "AuthorCompanyName: \"Example Ltd\"",
        "AuthorCopyright:   \"(c) 2026\"", "ImageCount: 3", "SoundCount: 1", "\"first.jpg\"",
        "\"second.bmp\"", "\"third.jpg\"", "\"Song.Mp3\" (plays)"})
    EXPECT_THAT(info.Out, HasSubstr(line));

  std::string out = FDir.File("out");
  TResult extracted = RunTool({"extract", vyr, out});
  ASSERT_EQ(extracted.Code, kExitOk) << extracted.Err;
  // Whole files are compared, so create must store these pictures as they are, without encoding
  // them again, and extract must give them back under their stored names.
  for (std::string name : {"first.jpg", "second.bmp", "third.jpg", "Song.Mp3"})
    EXPECT_EQ(ReadWholeFile(out + "/" + name), ReadWholeFile(FDir.File(name))) << name;

  // The library reads back what the options said.
  SaverSettings s;
  ReadSettings(s, vyr);
  EXPECT_EQ(s.IntervalSeconds, 9);
  EXPECT_EQ(s.SequenceMode, 0);
  // Red is the lowest byte of the stored colour: #102030 has red 0x10, green 0x20 and blue 0x30,
  // which gives 0x00302010.
  EXPECT_EQ(s.BackgroundColor, 0x00302010u);
  EXPECT_EQ(s.EffectFlags[efWipeUp], 0);
  EXPECT_EQ(ReadImageCount(vyr), 3);
  EXPECT_EQ(ReadSoundCount(vyr), 1);

  // A second extract into the same folder refuses, then replaces with --force.
  EXPECT_EQ(RunTool({"extract", vyr, out}).Code, kExitError);
  EXPECT_EQ(RunTool({"extract", vyr, out, "--force"}).Code, kExitOk);
}

TEST_F(SlidepackTest, EverySettingHasItsOption) {
  // One row is a set of options and a test on the settings read back from the file. The row
  // without options pins the defaults, so a changed default fails there first.
  struct TCase {
    std::vector<std::string> Options;
    std::function<bool(const SaverSettings&)> Holds;
  };
  // Words and raw numbers reach the same field: "fit" stores 0, while "2" for the size and "7" for
  // the order are stored as given though no word stands for them here. --background turns its
  // colour round to put red lowest, so #FF0000 becomes 0x000000FF, but --background-value stores
  // its number untouched, top byte included.
  const TCase cases[] = {
      {{},
       [](const SaverSettings& s) {
         return s.IntervalSeconds == 5 && s.ImageSizeMode == 1 && s.SequenceMode == 1 && s.SoundOff == 0 &&
                s.BackgroundColor == 0 &&
                s.EffectFlags == std::array<std::int32_t, 16>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
       }},
      {{"--interval=0"}, [](const SaverSettings& s) { return s.IntervalSeconds == 0; }},
      {{"--size", "fit"}, [](const SaverSettings& s) { return s.ImageSizeMode == 0; }},
      {{"--size", "2"}, [](const SaverSettings& s) { return s.ImageSizeMode == 2; }},
      {{"--order", "7"}, [](const SaverSettings& s) { return s.SequenceMode == 7; }},
      {{"--order", "directory"}, [](const SaverSettings& s) { return s.SequenceMode == 1; }},
      {{"--sound-off"}, [](const SaverSettings& s) { return s.SoundOff == 1; }},
      {{"--sound-off-value", "2"}, [](const SaverSettings& s) { return s.SoundOff == 2; }},
      {{"--background-value", "0x01ABCDEF"},
       [](const SaverSettings& s) { return s.BackgroundColor == 0x01ABCDEFu; }},
      {{"--background", "#FF0000"}, [](const SaverSettings& s) { return s.BackgroundColor == 0x000000FFu; }},
      {{"--BlindHorizental", "off", "--ZoomOut=5"},
       [](const SaverSettings& s) {
         return s.EffectFlags[efBlindHorizental] == 0 && s.EffectFlags[efZoomOut] == 5;
       }},
      {{"--effects", "WipeLeft,slideup"},
       [](const SaverSettings& s) {
         // The list switches on the effects it names and switches off the other flags, whose
         // default is 1. Names match in either case, as "slideup" shows.
         for (std::size_t k = 0; k < 16; ++k)
           if (s.EffectFlags[k] != (k == efWipeLeft || k == efSlideUp ? 1 : 0)) return false;
         return true;
       }},
      {{"--effects", " Bias Left Up,wipe left ,SlideUp"},
       [](const SaverSettings& s) {
         // Blanks around and inside a name do not count. An effect can also be named by its
         // caption, which need not resemble the flag: "Bias Left Up" selects efDissolveLarge.
         for (std::size_t k = 0; k < 16; ++k)
           if (s.EffectFlags[k] != (k == efDissolveLarge || k == efWipeLeft || k == efSlideUp ? 1 : 0))
             return false;
         return true;
       }},
      {{"--interval", "3", "--interval=0x7"}, [](const SaverSettings& s) { return s.IntervalSeconds == 7; }},
      {{"--wipeleft", "off"}, [](const SaverSettings& s) { return s.EffectFlags[efWipeLeft] == 0; }},
      {{"--effects", "none"},
       [](const SaverSettings& s) { return s.EffectFlags == std::array<std::int32_t, 16>{}; }},
      {{"--url", std::string(250, 'u')},
       [](const SaverSettings& s) { return s.AuthorUrl.Text().size() == 250; }},
  };
  std::string picture = Picture("p.bmp", "8x8");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Options.empty() ? "defaults" : c.Options[0]);
    std::string vyr = FDir.File("options.vyr");
    // The rows all write the same file, so --force is needed from the second row on. The row's
    // options go before the picture, and the picture is there because create refuses to work
    // without one.
    std::vector<std::string> args = {"create", vyr, "--force"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.push_back(picture);
    TResult r = RunTool(args);
    ASSERT_EQ(r.Code, kExitOk) << r.Err;
    SaverSettings s;
    // Reading through the library, not through info, checks the stored bytes independently of how
    // the tool prints them.
    ReadSettings(s, vyr);
    EXPECT_TRUE(c.Holds(s));
  }
}

TEST_F(SlidepackTest, NamesOrderAndSeveralSounds) {
  std::string p = Picture("p.bmp", "4x4");
  std::string s1 = Bytes("one.wav", 10, 1), s2 = Bytes("two.mid", 20, 2);
  std::string vyr = FDir.File("x.vyr");
  TResult r = RunTool({"create", vyr, "--name", "Song.wav  ", "--sound", s1, "--name", "photo.jpg ", p,
                       "--sound", s2, "--", "--odd"});
  // "--odd" after "--" is a picture that does not exist.
  EXPECT_EQ(r.Code, kExitError);
  EXPECT_THAT(r.Err, HasSubstr("--odd"));
  EXPECT_FALSE(FileExists(vyr));

  // The same picture is given twice. Each --name applies to the next file only, so the first copy
  // becomes "photo.jpg " and the second keeps p.bmp.
  r = RunTool(
      {"create", vyr, "--name", "Song.wav  ", "--sound", s1, "--name", "photo.jpg ", p, "--sound", s2, p});
  ASSERT_EQ(r.Code, kExitOk) << r.Err;
  TFileStream file = TFileStream::OpenRead(vyr);
  // Pictures are stored before sounds, each group in the order of the arguments, however they were
  // mixed: sound, picture, sound, picture becomes entries 0 and 1 for the pictures and 2 and 3 for
  // the sounds. Blanks at the end of a given name are kept.
  EXPECT_EQ(ReadMediaEntry(file, 0).FileName.Text(), "photo.jpg ");
  EXPECT_EQ(ReadMediaEntry(file, 1).FileName.Text(), "p.bmp");
  EXPECT_EQ(ReadMediaEntry(file, 2).FileName.Text(), "Song.wav  ");
  EXPECT_EQ(ReadMediaEntry(file, 3).FileName.Text(), "two.mid");
  TResult info = RunTool({"info", vyr});
  EXPECT_THAT(info.Out, HasSubstr("\"Song.wav  \" (never played)"));
  EXPECT_THAT(info.Out, HasSubstr("\"two.mid\" (plays)"));
}

TEST_F(SlidepackTest, ReservedPatternFillsTheUninterpretedBytes) {
  std::string p = Picture("p.bmp", "4x4");
  std::string vyr = FDir.File("r.vyr");
  ASSERT_EQ(RunTool({"create", vyr, "--reserved-pattern", "3", "--url", "u", p}).Code, kExitOk);
  std::vector<std::uint8_t> bytes = ReadWholeFile(vyr);
  int nonZero = 0;
  for (std::size_t i = 0; i < 256; ++i) nonZero += bytes[i] != 0;
  // The limit is below 256 so that some pattern bytes may be zero without failing the test, yet
  // far above what a header filled with zeros would reach.
  EXPECT_GT(nonZero, 200);
  EXPECT_TRUE(bytes[1093] || bytes[1094] || bytes[1095]);
  // Byte 340 is the length of the URL, here 1, and byte 341 is its one character, so 342 and 343
  // are unused room in the field. One nonzero byte of the two is enough. The length keeps the
  // pattern out of the text, which is why the URL still reads as "u" below.
  EXPECT_TRUE(bytes[342] || bytes[343]);  // after the one character of the URL
  SaverSettings s;
  ReadSettings(s, vyr);
  EXPECT_EQ(s.AuthorUrl.Text(), "u");
  EXPECT_EQ(RunTool({"info", vyr}).Code, kExitOk);
}

TEST_F(SlidepackTest, ErrorsLeaveNoOutput) {
  std::string p = Picture("p.bmp", "4x4");
  Bytes("text.txt", 300, 9);
  // A JPEG cut off after its first 200 bytes: the header is there, the picture is not.
  std::vector<std::uint8_t> cut = ReadWholeFile(Picture("whole.jpg", "64x48", "noise"));
  // resize cuts only because the file is longer than 200 bytes; a shorter one would be filled up
  // with zeros instead. Keep the picture large enough if its size or kind is changed.
  cut.resize(200);
  WriteWholeFile(FDir.File("cut.jpg"), cut);
  std::string vyr = FDir.File("bad.vyr");
  // Both are one character over the limit: 83 fit for a name and 250 for an author text. That 250
  // itself is accepted is checked in EverySettingHasItsOption.
  const std::string longName(84, 'n');
  const std::string longText(251, 't');
  struct TCase {
    std::vector<std::string> Args;
    std::string Message;
  };
  // Outputs in this table must be named bad.vyr, bad.png, bad.bmp, bad.jpg or badout, because the
  // loop below looks for leftovers under those names alone. Several rows are well formed but out
  // of range: 99999999999 is a whole number too large for the interval, and 8x8 is a proper box
  // with a side below 16. 16384x16384 has each side at its own limit, so it is the two together
  // that are refused.
  const TCase cases[] = {
      {{"create", vyr, p, FDir.File("missing.jpg")}, "Cannot open file"},
      {{"create", vyr, "--name", longName, p}, "84 characters long; at most 83 fit"},
      {{"create", vyr, "--url", longText, p}, "251 characters long; at most 250 fit"},
      {{"create", vyr, "--company", longText, p}, "--company"},
      {{"create", vyr, "--copyright", longText, p}, "--copyright"},
      {{"create", vyr, "--background", "red", p}, "#RRGGBB"},
      {{"create", vyr, "--interval", "five", p}, "--interval must be a whole number"},
      {{"create", vyr, "--interval", "99999999999", p}, "--interval must be a whole number"},
      {{"create", vyr, "--effects", "Sparkle", p}, "no effect \"Sparkle\""},
      {{"create", vyr, "--frobnicate", p}, "unknown option --frobnicate"},
      {{"create", vyr, p, "--name", "x.jpg"}, "not followed by"},
      {{"create", vyr, p, "--sound"}, "--sound needs a value"},
      {{"create", vyr, "--sound", FDir.Path(), p}, "Cannot open file"},
      {{"create"}, "no output file"},
      {{"create", vyr}, "no pictures given"},
      {{"create", vyr, "--interval", "-1", p}, "from 0 to"},
      {{"create", vyr, "--fit", "1920", p}, "--fit is WxH (for example 1920x1080) or none"},
      {{"create", vyr, "--fit", "8x8", p}, "the --fit width must be a whole number from 16"},
      {{"create", vyr, "--pad", "--fit", "none", p}, "--pad needs a box"},
      {{"create", vyr, "--quality", "0", p}, "--quality must be a whole number from 1 to 100"},
      {{"create", vyr, "--jobs", "0", p}, "--jobs must be"},
      {{"create", vyr, "--name", "x.jpg", FDir.Path()}, "--name names one picture, not the folder"},
      {{"create", vyr, "--size", "big", p}, "original, fit or a raw number"},
      {{"create", vyr, "--order", "sideways", p}, "directory, random or a raw number"},
      {{"create", vyr, "--effects", "Sparkle", p}, "WipeRight (\"Wipe Right\")"},
      {{"create", vyr, "--effects", "WipeUp,ZoomIn", p}, "never shows the ZoomIn effect"},
      {{"create", vyr, "--effects", "Blind Vertical", p}, "never shows the BlindVertical effect"},
      {{"create", FDir.File("bad.bmp"), p}, "must end in .vyr"},
      {{"create", vyr, FDir.File("text.txt")}, "not a picture slidepack reads"},
      {{"create", vyr, FDir.File("cut.jpg")}, "\"" + FDir.File("cut.jpg") + "\" cannot be read: "},
      {{"picture", FDir.File("bad.png"), "--size", "4x4"}, ".bmp, .jpg or .jpeg"},
      {{"picture", FDir.File("bad.bmp"), "--size", "0x4"}, "the width must be"},
      {{"picture", FDir.File("bad.bmp"), "--size", "16384x16384"}, "outside"},
      {{"picture", FDir.File("bad.bmp")}, "--size WxH is needed"},
      {{"picture", FDir.File("bad.bmp"), "--size", "4x4", "--bpp", "16"}, "24, 32 or 8"},
      {{"picture", FDir.File("bad.jpg"), "--size", "4x4", "--quality", "101"}, "--quality"},
      {{"picture", FDir.File("bad.jpg"), "--size", "4x4", "--kind", "plaid"}, "no picture kind"},
      {{"info", FDir.File("missing.vyr")}, "Cannot open file"},
      {{"extract", FDir.File("missing.vyr"), FDir.File("badout")}, "Cannot open file"},
      {{"frobnicate"}, "unknown command"},
  };
  for (const TCase& c : cases) {
    // The third argument tells most rows apart. Rows with fewer than three, such as a bare
    // "create", fall back to the command so that the index stays in range.
    SCOPED_TRACE(c.Args.size() > 2 ? c.Args[2] : c.Args[0]);
    TResult r = RunTool(c.Args);
    EXPECT_EQ(r.Code, kExitError);
    EXPECT_THAT(r.Err, HasSubstr(c.Message));
    // A failing command must not have reported any result before it failed, or a script reading
    // the output would take it for a success.
    EXPECT_TRUE(r.Out.empty()) << r.Out;
    for (const char* name : {"bad.vyr", "bad.png", "bad.bmp", "bad.jpg", "badout"})
      EXPECT_FALSE(FileExists(FDir.File(name)) || DirectoryExists(FDir.File(name))) << name;
  }
}

// Every command reads its arguments the same way, and says the same things
// about an option it does not know, one without its value, a value that is not
// a number in range and a flag given a value.
TEST_F(SlidepackTest, EveryCommandRefusesAWrongOptionInTheSameWords) {
  const std::string p = Picture("p.bmp", "4x4");
  const std::string vyr = FDir.File("bad.vyr"), out = FDir.File("bad.bmp");
  struct TCase {
    std::vector<std::string> Args;
    std::string Err;  // all of it
  };
  // No data file is made in this test, so the commands that read one must refuse the option before
  // they open it; otherwise the message would be about the missing file. The hexadecimal interval
  // is 2 to the power of 64: if the parser wrapped at 64 bits it would read 0, which is in range,
  // so it has to notice the overflow. "4x" passes the width and fails on an empty height, hence
  // the empty quotes.
  const TCase cases[] = {
      {{"create", vyr, "--frobnicate=3", p},
       "slidepack create: unknown option --frobnicate; see slidepack create --help\n"},
      {{"extract", vyr, FDir.File("badout"), "--fast"},
       "slidepack extract: unknown option --fast; see slidepack extract --help\n"},
      {{"info", "--all", vyr}, "slidepack info: unknown option --all; see slidepack info --help\n"},
      {{"installer", vyr, "--fast"},
       "slidepack installer: unknown option --fast; see slidepack installer --help\n"},
      {{"picture", out, "--size"}, "slidepack picture: --size needs a value\n"},
      {{"installer", vyr, "-o"}, "slidepack installer: -o needs a value\n"},
      {{"create", vyr, p, "--interval"}, "slidepack create: --interval needs a value\n"},
      {{"picture", out, "--size", "4x4", "--seed", "0x1G"},
       "slidepack picture: --seed must be a whole number from 0 to 4294967295, not \"0x1G\"\n"},
      {{"create", vyr, "--interval", "0x10000000000000000", p},
       "slidepack create: --interval must be a whole number from 0 to 2147483, not "
       "\"0x10000000000000000\"\n"},
      // A value is taken as it is, even when it looks like an option.
      {{"create", vyr, "--jobs", "--force", p},
       "slidepack create: --jobs must be a whole number from 1 to 256, not \"--force\"\n"},
      {{"create", vyr, "--WipeLeft", "maybe", p},
       "slidepack create: --WipeLeft must be a whole number from -2147483648 to 2147483647, not \"maybe\"\n"},
      {{"picture", out, "--size", "4x", "--kind", "bars"},
       "slidepack picture: the height must be a whole number from 1 to 16384, not \"\"\n"},
      {{"create", vyr, "--sound-off=1", p},
       "slidepack create: --sound-off takes no value; use --sound-off-value N\n"},
      {{"extract", vyr, FDir.File("badout"), "--force=yes"}, "slidepack extract: --force takes no value\n"},
      {{"picture", out, "--size", "4x4", "--gray=yes"}, "slidepack picture: --gray takes no value\n"},
      {{"installer", vyr, "--select=no"}, "slidepack installer: --select takes no value\n"},
      {{"render", vyr, "--size", "10x10", "--frames", "0", out},
       "slidepack render: --frames must be a whole number from 1 to 100000, not \"0\"\n"},
      {{"render", vyr, "--size=wide", "--frames", "1", out},
       "slidepack render: --size must be WxH, not \"wide\"\n"},
      {{"render", vyr, "--size", "10x10", "--frames", "1", "--fast", out},
       "slidepack render: unknown option --fast; see slidepack render --help\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Err);
    TResult r = RunTool(c.Args);
    EXPECT_EQ(r.Code, kExitError);
    // The whole text is compared, unlike in ErrorsLeaveNoOutput, so an extra line or a missing
    // line end fails too. Changing the wording means changing these rows.
    EXPECT_EQ(r.Err, c.Err);
    EXPECT_EQ(r.Out, "");
    for (const char* name : {"bad.vyr", "bad.bmp", "badout"})
      EXPECT_FALSE(FileExists(FDir.File(name)) || DirectoryExists(FDir.File(name))) << name;
  }
}

// An option given twice keeps its later value; one that adds an item adds one
// each time.
TEST_F(SlidepackTest, RepeatedOptionsKeepTheLastValue) {
  const std::string out = FDir.File("twice.bmp");
  // The two spellings, "--size 9x9" and "--size=5x3", count as the same option, so the later one
  // wins across them.
  TResult r = RunTool({"picture", out, "--size", "9x9", "--kind", "checker", "--size=5x3", "--kind=bars"});
  ASSERT_EQ(r.Code, kExitOk) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("5x3 bars"));
  const std::string vyr = FDir.File("twice.vyr");
  const std::string s1 = Bytes("one.wav", 10, 1), s2 = Bytes("two.wav", 20, 2);
  // Two --name options before one picture leave just the second, b.jpg. --sound adds an entry each
  // time, so both sounds are stored, and the picture still comes first although a sound was given
  // before it.
  r = RunTool({"create", vyr, "--sound", s1, "--name", "a.jpg", "--name", "b.jpg", Picture("p.jpg", "4x4"),
               "--sound=" + s2});
  ASSERT_EQ(r.Code, kExitOk) << r.Err;
  TFileStream file = TFileStream::OpenRead(vyr);
  EXPECT_EQ(ReadMediaEntry(file, 0).FileName.Text(), "b.jpg");
  EXPECT_EQ(ReadSoundCount(vyr), 2);
}

// The output argument is never a photo that gets overwritten, and a data file
// is replaced only when asked.
TEST_F(SlidepackTest, TheOutputIsANewOrReplacedDataFileOnly) {
  std::string a = Picture("a.jpg", "35x39"), b = Picture("b.jpg", "40x30");
  const std::vector<std::uint8_t> photo = ReadWholeFile(a);
  TResult r = RunTool({"create", a, b});  // the output's name forgotten
  EXPECT_EQ(r.Code, kExitError);
  EXPECT_THAT(r.Err, HasSubstr("must end in .vyr"));
  EXPECT_EQ(ReadWholeFile(a), photo);

  // The name ends in .vyr but the content is only a byte pattern. The refusal therefore rests on
  // what the file holds, and --force does not lift it, as the loop shows by trying both ways.
  std::string notes = Bytes("notes.vyr", 2000, 3);
  const std::vector<std::uint8_t> noteBytes = ReadWholeFile(notes);
  for (bool force : {false, true}) {
    std::vector<std::string> args = {"create", notes, a};
    if (force) args.push_back("--force");
    r = RunTool(args);
    EXPECT_EQ(r.Code, kExitError);
    EXPECT_THAT(r.Err, HasSubstr("is not a data file; it is never replaced"));
    EXPECT_EQ(ReadWholeFile(notes), noteBytes);
  }

  std::string vyr = FDir.File("show.vyr");
  ASSERT_EQ(RunTool({"create", vyr, a}).Code, kExitOk);
  // The refused call has two pictures where the file has one, so the count tells whether the old
  // file is still there: 1 after the refusal, 2 after --force.
  r = RunTool({"create", vyr, a, b});
  EXPECT_EQ(r.Code, kExitError);
  EXPECT_THAT(r.Err, HasSubstr("--force"));
  EXPECT_EQ(ReadImageCount(vyr), 1);
  r = RunTool({"create", vyr, "--force", a, b});
  ASSERT_EQ(r.Code, kExitOk) << r.Err;
  EXPECT_EQ(ReadImageCount(vyr), 2);

  // A failed replacement leaves the data file as it was, and nothing beside it.
  const std::vector<std::uint8_t> before = ReadWholeFile(vyr);
  // The first picture is good and the second is not one, so the failure comes from a later input,
  // when an earlier one has nothing wrong with it. The old file must still be intact at that
  // point.
  r = RunTool({"create", vyr, "--force", a, notes});
  EXPECT_EQ(r.Code, kExitError);
  EXPECT_EQ(ReadWholeFile(vyr), before);
  EXPECT_FALSE(FileExists(vyr + ".partial"));
}

// Every picture is stored under a name that sends it to its own decoder.
TEST_F(SlidepackTest, StoredNamesSelectTheRightDecoder) {
  std::string jpeg = Picture("src.jpg", "35x39"), bmp = Picture("src.bmp", "20x10");
  struct TCase {
    std::string Source, FileName, Stored;
  };
  // The content decides the extension and the rest of the name is kept. JPEG data under .jpeg,
  // .jpe or no extension is stored as .jpg, and BMP data called misnamed.jpg becomes misnamed.bmp.
  // An extension that already fits stays as written, capitals included, as in Photo.JPG.
  const TCase cases[] = {
      {jpeg, "beach.jpeg", "beach.jpg"},
      {jpeg, "BEACH2.JPEG", "BEACH2.jpg"},
      {jpeg, "Photo.JPG", "Photo.JPG"},
      {jpeg, "no extension", "no extension.jpg"},
      {jpeg, "dots.in.name.jpe", "dots.in.name.jpg"},
      {bmp, "misnamed.jpg", "misnamed.bmp"},
      {bmp, "plain.bmp", "plain.bmp"},
  };
  std::vector<std::string> args = {"create", FDir.File("names.vyr")};
  for (const TCase& c : cases) {
    std::string path = FDir.File(c.FileName);
    // The source's bytes are copied under each name, so the rows differ in the name alone and not
    // in the picture.
    WriteWholeFile(path, ReadWholeFile(c.Source));
    args.push_back(path);
  }
  TResult r = RunTool(args);
  ASSERT_EQ(r.Code, kExitOk) << r.Err;
  TFileStream file = TFileStream::OpenRead(args[1]);
  // Pictures are stored in the order of the arguments, so entry i belongs to row i.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ReadMediaEntry(file, static_cast<std::int32_t>(i)).FileName.Text(), cases[i].Stored);
  TResult info = RunTool({"info", args[1]});
  EXPECT_EQ(info.Code, kExitOk);
  EXPECT_THAT(info.Out, Not(HasSubstr("cannot be shown")));
}

// A data file made elsewhere: info and render name the picture that the saver
// cannot show, and render says so in its exit code.
TEST_F(SlidepackTest, InfoAndRenderNameEveryFailingPicture) {
  TDataFilePack pack;
  pack.Pictures.push_back({"good.jpg", ReadWholeFile(Picture("good.jpg", "35x39"))});
  // The pack is written directly because create would have stored this name as beach.jpg. The
  // bytes are those of good.jpg, so the name alone makes the picture fail. The file read here is
  // made by the line above, which has to stay first.
  pack.Pictures.push_back({"beach.jpeg", ReadWholeFile(FDir.File("good.jpg"))});
  pack.Pictures.push_back({"fine.bmp", ReadWholeFile(Picture("fine.bmp", "20x10"))});
  std::string vyr = FDir.File("elsewhere.vyr");
  pack.WriteTo(vyr);
  TResult info = RunTool({"info", vyr});
  // A picture that cannot be shown does not make info fail: the file itself is sound. render,
  // below, returns 2 for the same file.
  EXPECT_EQ(info.Code, kExitOk);
  EXPECT_THAT(info.Out, HasSubstr("\"beach.jpeg\"\n         cannot be shown: "));
  EXPECT_THAT(info.Out, HasSubstr("1 picture of 3 cannot be shown by the saver"));

  auto run = [](const std::string& args) {
    int status = std::system(("timeout 60 '" SLIDEPACK_EXE "' " + args).c_str());
    // std::system gives a wait status, not an exit code, so it has to be taken apart. -1 stands
    // for a shell that did not end normally and equals none of the expected codes. When the time
    // runs out, timeout itself ends with 124, which fails the comparison as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string log = FDir.File("render.log");
  EXPECT_EQ(
      run("render '" + vyr + "' --size 64x48 --frames 3 '" + FDir.File("f") + "' >/dev/null 2>'" + log + "'"),
      2);
  std::string err;
  for (std::uint8_t c : ReadWholeFile(log)) err += static_cast<char>(c);
  // Frames count from 1 and pictures from 0, so the second frame shows picture 1. The file
  // f003.bmp checked below shows that render goes on after the failing picture.
  EXPECT_THAT(err, HasSubstr("frame 2: picture 1 \"beach.jpeg\" cannot be shown: "));
  EXPECT_THAT(err, Not(HasSubstr("good.jpg")));
  EXPECT_TRUE(FileExists(FDir.File("f003.bmp")));
}

TEST_F(SlidepackTest, UnusedEffectFlagsAreWarnedAbout) {
  std::string vyr = FDir.File("z.vyr");
  // Switching on an effect that is never shown gives a warning and still succeeds, while naming
  // one in --effects is an error. Switching one off asks for nothing that cannot happen, so
  // BlindVertical stays unmentioned.
  TResult r = RunTool({"create", vyr, "--ZoomIn", "on", "--BlindVertical", "off", Picture("p.bmp", "4x4")});
  ASSERT_EQ(r.Code, kExitOk) << r.Err;
  EXPECT_THAT(r.Err, HasSubstr("warning: the saver never shows the ZoomIn effect"));
  EXPECT_THAT(r.Err, Not(HasSubstr("BlindVertical")));
}

TEST_F(SlidepackTest, InfoAndExtractSayWhatIsWrongWithADamagedFile) {
  // Two intact pictures and a sound whose payload the file no longer holds in
  // full (the file ends 5 bytes early).
  std::string a = Picture("a.bmp", "4x4"), b = Picture("b.bmp", "5x3", "bars");
  std::string song = Bytes("song.wav", 40, 7);
  std::string vyr = FDir.File("d.vyr");
  ASSERT_EQ(RunTool({"create", vyr, a, b, "--sound", song}).Code, kExitOk);
  std::vector<std::uint8_t> bytes = ReadWholeFile(vyr);
  // The sound's payload is the last thing in the file, so the five bytes are missing from it and
  // both pictures stay whole.
  bytes.resize(bytes.size() - 5);
  WriteWholeFile(vyr, bytes);

  TResult info = RunTool({"info", vyr});
  EXPECT_EQ(info.Code, kExitError);
  EXPECT_THAT(info.Err, HasSubstr("is damaged: the payload of \"song.wav\""));
  EXPECT_TRUE(info.Out.empty());

  std::string out = FDir.File("out");
  TResult extract = RunTool({"extract", vyr, out});
  // extract saves what is intact and still returns an error, so a caller must not take the exit
  // code to mean that nothing was written. info, by contrast, prints no report at all for this
  // file.
  EXPECT_EQ(extract.Code, kExitError);
  EXPECT_THAT(extract.Err, HasSubstr("1 entry is damaged and not extracted"));
  // Entries count from 0 with the pictures first: a.bmp is 0, b.bmp is 1 and the sound is 2.
  EXPECT_THAT(extract.Err,
              HasSubstr("entry 2: The data file \"" + vyr + "\" is damaged: the payload of \"song.wav\""));
  EXPECT_THAT(extract.Out, HasSubstr("wrote " + out + "/a.bmp"));
  EXPECT_THAT(extract.Out, HasSubstr("wrote " + out + "/b.bmp"));
  EXPECT_EQ(ReadWholeFile(out + "/a.bmp"), ReadWholeFile(a));
  EXPECT_EQ(ReadWholeFile(out + "/b.bmp"), ReadWholeFile(b));
  EXPECT_FALSE(FileExists(out + "/song.wav"));
  EXPECT_EQ(ReadWholeFile(vyr), bytes) << "the data file is left as it was";

  // Every entry damaged: nothing to write, no folder.
  std::vector<std::uint8_t> none = ReadWholeFile(vyr);
  // The three entries of 96 bytes begin at byte 1108, so 1108 + 288 + 1 = 1397 bytes keep the
  // whole table and a single byte of payload. The entries can still be read, but none has its
  // payload in full.
  none.resize(1108 + 3 * 96 + 1);
  WriteWholeFile(vyr, none);
  std::string empty = FDir.File("empty");
  TResult all = RunTool({"extract", vyr, empty});
  EXPECT_EQ(all.Code, kExitError);
  EXPECT_THAT(all.Err, HasSubstr("3 entries are damaged and not extracted"));
  EXPECT_FALSE(DirectoryExists(empty));

  // Damaged counts stop everything.
  std::vector<std::uint8_t> counts = ReadWholeFile(vyr);
  // The count is stored low byte first. With 0xFF lowest, 0x7F highest and zeros between, it reads
  // 0x7F0000FF, or 2130706687: a positive number that a test for negative counts alone would let
  // through.
  counts[1096] = 0xFF;
  counts[1099] = 0x7F;
  WriteWholeFile(vyr, counts);
  EXPECT_EQ(RunTool({"extract", vyr, empty}).Code, kExitError);
  EXPECT_FALSE(DirectoryExists(empty));
}

// An author text whose length byte is above 250: the saver reads the file,
// info still names the damage.
TEST_F(SlidepackTest, InfoReportsAnAuthorTextLongerThanItsField) {
  std::string vyr = FDir.File("t.vyr");
  ASSERT_EQ(RunTool({"create", vyr, "--url", std::string(250, 'u'), Picture("p.bmp", "4x4")}).Code, kExitOk);
  std::vector<std::uint8_t> bytes = ReadWholeFile(vyr);
  // The URL fills its field with 250 characters, and byte 340 holds that length. Raising it to 251
  // claims one character more than the field has.
  bytes[340] = 251;
  WriteWholeFile(vyr, bytes);
  TResult info = RunTool({"info", vyr});
  EXPECT_EQ(info.Code, kExitError);
  EXPECT_THAT(info.Err, HasSubstr("the length byte of its AuthorUrl is 251"));
  SaverSettings settings;
  ReadSettings(settings, vyr);
  // The library cuts the length to the 250 characters of the field and does not fail, so the two
  // readers differ on purpose: info is the strict one.
  EXPECT_EQ(settings.AuthorUrl.Text(), std::string(250, 'u'));
}

TEST_F(SlidepackTest, EveryCommandHasHelp) {
  for (const char* command : {"create", "info", "extract", "picture", "render", "installer"}) {
    TResult r = RunTool({command, "--help"});
    EXPECT_EQ(r.Code, kExitOk) << command;
    EXPECT_THAT(r.Out, HasSubstr(std::string("usage: slidepack ") + command));
  }
  TResult r = RunTool({"--help"});
  EXPECT_EQ(r.Code, kExitOk);
  EXPECT_THAT(r.Out, HasSubstr("render"));
  // Asking for help succeeds, but giving no command at all is an error. The list is empty here, so
  // the command must not look at args[0] before checking.
  EXPECT_EQ(RunTool({}).Code, kExitError);
}

// The program itself, as scripts run it: exit codes and what it leaves.
TEST_F(SlidepackTest, TheProgramsExitCodes) {
  auto run = [](const std::string& args) {
    // timeout(1) bounds the wait should the program ever hang.
    int status = std::system(("timeout 60 '" SLIDEPACK_EXE "' " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string picture = FDir.File("p.jpg");
  std::string vyr = FDir.File("p.vyr");
  // These calls build on each other: the first makes the picture, the second packs it and the
  // third reads the data file, so their order matters.
  EXPECT_EQ(run("picture '" + picture + "' --size 35x39"), 0);
  EXPECT_EQ(run("create '" + vyr + "' '" + picture + "'"), 0);
  EXPECT_EQ(run("info '" + vyr + "'"), 0);
  EXPECT_EQ(run("create --help"), 0);
  EXPECT_EQ(run("info '" + FDir.File("missing.vyr") + "'"), 2);
  EXPECT_EQ(run("create '" + FDir.File("no.vyr") + "' '" + FDir.File("missing.jpg") + "'"), 2);
  EXPECT_FALSE(FileExists(FDir.File("no.vyr")));
  // Without arguments the program itself must also return 2, as the in-process call does for an
  // empty list.
  EXPECT_EQ(run(""), 2);
}

TEST(SafeStoredName, LeavesOutWhatNoFileNameMayHold) {
  // Dots go only from the end, so "../../etc/passwd" loses its slashes and keeps four leading
  // dots. Device names count with or without an extension, but only as the whole stem: COM10 and
  // console stay as they are. A lone 0xE9 is not UTF-8 and is dropped. So are ED A0 80, an encoded
  // surrogate, and C0 AF, an overlong form of "/" that must not come through as a separator.
  const std::pair<std::string, std::string> cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"Song.wav  ", "Song.wav"},
      {"  lead.bmp", "lead.bmp"},
      {"..\\..\\evil.exe", "....evil.exe"},
      {"../../etc/passwd", "....etcpasswd"},
      {"C:\\x.jpg", "Cx.jpg"},
      {"a<b>c:d\"e|f?g*h.jpg", "abcdefgh.jpg"},
      {std::string("tab\there\x01.jpg"), "tabhere.jpg"},
      {"dots...", "dots"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"LPT1.bmp", "_LPT1.bmp"},
      {"COM10.bmp", "COM10.bmp"},
      {"console.bmp", "console.bmp"},
      {"Caf\xC3\xA9.jpg", "Caf\xC3\xA9.jpg"},
      {"Caf\xE9.jpg", "Caf.jpg"},
      {"\xED\xA0\x80.jpg", ".jpg"},
      {"\xC0\xAF.jpg", ".jpg"},
      {"...", ""},
      {"", ""},
      {"///", ""},
  };
  for (const auto& [stored, safe] : cases) EXPECT_EQ(SafeStoredName(stored), safe) << '"' << stored << '"';
}

}  // namespace
}  // namespace sv
