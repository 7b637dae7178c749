/*
 * Checks the installer from its text helpers up to whole setup programs. The name and escaping
 * tests call their functions directly with tables of cases. The InstallerTest cases go through
 * SlidepackCommand as a user would, on a temporary folder holding fake saver builds and real data
 * files written by TDataFilePack. The failure cases compare the folder before and after; the
 * success cases read the version resource back out of the finished executable. The successful
 * builds run a real makensis, so one must be installed where FindMakensis looks.
 */
#include "tools/slidepack/Installer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "datafile/DataFile.h"
#include "datafile/DataFilePack.h"
#include "tests/support/FakeSystem.h"
#include "tools/slidepack/Slidepack.h"

namespace sv {
namespace {

using ::testing::HasSubstr;

// The accepted cases mark the edges of each rule: CONSOLE and COM0 look like device names but are
// not refused, and 100 characters pass where 101 do not. Device names are matched without regard
// to case, as "lpt1" and "Nul" show.
TEST(InstallerNames, WhichNamesASaverCanHave) {
  struct TCase {
    const char* Name;
    const char* Problem;  // part of the message; empty when the name is fine
  };
  // Named variables, because the table keeps only pointers to their text.
  const std::string long100(100, 'x'), long101(101, 'x');
  const TCase cases[] = {
      {"Beach Scenes", ""},
      {"Strand & D\xC3\xBCne", ""},
      {"a$b'c`d{e}%f;g#h!i(j)", ""},
      {"CONSOLE", ""},
      {"COM0", ""},
      {long100.c_str(), ""},
      {"", "is empty"},
      {"my.photos", "holds a dot"},
      {"a/b", "the character /"},
      {"a\\b", "the character \\"},
      {"C:x", "the character :"},
      {"a*b", "the character *"},
      {"a?b", "the character ?"},
      {"say \"hi\"", "the character \""},
      {"a<b>", "the character <"},
      {"a|b", "the character |"},
      {"tab\there", "control character"},
      {"line\nbreak", "control character"},
      {" leading", "blank"},
      {"trailing ", "blank"},
      {"CON", "device"},
      {"lpt1", "device"},
      {"Nul", "device"},
      {long101.c_str(), "longer than 100"},
      {"caf\xE9", "not UTF-8"},
  };
  for (const TCase& c : cases) {
    std::string problem = SaverNameProblem(c.Name);
    // An empty expected text would be found in any message, so the accepted names need an exact
    // comparison.
    if (*c.Problem)
      EXPECT_THAT(problem, HasSubstr(c.Problem)) << "name \"" << c.Name << "\"";
    else
      EXPECT_EQ(problem, "") << "name \"" << c.Name << "\"";
  }
}

// A dollar is written as ${U+24}, which makensis turns into a plain dollar. Runtime strings are
// expanded once more in the setup program, where two dollars make one, so they need it twice:
// $WINDIR becomes $$WINDIR in the compiled program and $WINDIR on the screen. A backslash needs no
// escape by itself, since NSIS escapes begin with the dollar.
TEST(InstallerNames, OutsideTextIsEscapedForNsis) {
  struct TCase {
    const char* Text;
    const char* Runtime;
    const char* Compile;
  };
  const TCase cases[] = {
      {"Beach Scenes", "Beach Scenes", "Beach Scenes"},
      {"$WINDIR", "${U+24}${U+24}WINDIR", "${U+24}WINDIR"},
      {"${NSISDIR}", "${U+24}${U+24}${U+7B}NSISDIR}", "${U+24}${U+7B}NSISDIR}"},
      {"$(^Name)", "${U+24}${U+24}(^Name)", "${U+24}(^Name)"},
      {"say \"hi\"", "say $\\\"hi$\\\"", "say $\\\"hi$\\\""},
      {"`tick` 'q'", "`tick` 'q'", "`tick` 'q'"},
      {"$\\n", "${U+24}${U+24}\\n", "${U+24}\\n"},
      {"end\\", "end\\", "end\\"},
      {"two\r\nlines\tand tab", "two$\\r$\\nlines$\\tand tab", "two$\\r$\\nlines$\\tand tab"},
      {"bell\x07 del\x7F gone", "bell del gone", "bell del gone"},
      {"%TEMP% ;# !x", "%TEMP% ;# !x", "%TEMP% ;# !x"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(NsisRuntimeText(c.Text), c.Runtime) << c.Text;
    EXPECT_EQ(NsisCompileText(c.Text), c.Compile) << c.Text;
  }
}

TEST(InstallerNames, DataFileTextsBecomeUtf8) {
  EXPECT_EQ(DataFileTextUtf8("Example Ltd"), "Example Ltd");
  EXPECT_EQ(DataFileTextUtf8("D\xC3\xBCne"), "D\xC3\xBCne");                      // UTF-8 stays
  // A lone 0xA9 or 0xFC is not valid UTF-8, so the whole text is read as Windows-1252: 0xFC
  // becomes U+00FC, the bytes C3 BC.
  EXPECT_EQ(DataFileTextUtf8("\xA9 2026 D\xFCne"), "\xC2\xA9 2026 D\xC3\xBCne");  // Windows-1252
  // 0x80 and 0x99 are the euro and trade mark signs in Windows-1252, at U+20AC and U+2122. 0x81
  // has no character there and becomes the replacement character U+FFFD.
  EXPECT_EQ(DataFileTextUtf8("\x80 \x99 \x81"), "\xE2\x82\xAC \xE2\x84\xA2 \xEF\xBF\xBD");
}

// A file that starts like a Windows program for `machine`: all that the
// setup program's build looks at.
std::vector<std::uint8_t> FakeProgram(std::uint16_t machine, std::size_t size = 4096) {
  // `size` must be at least 0x46, the end of the last byte written below.
  std::vector<std::uint8_t> bytes(size, 0x90);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The four bytes at 0x3C hold the PE header's offset, low byte first, here 0x40. The upper three
  // must be cleared because the filler is 0x90.
  bytes[0x3C] = 0x40;
  bytes[0x3D] = bytes[0x3E] = bytes[0x3F] = 0;
  // The signature is followed by the machine field, low byte first: 0x14C is stored as 4C 01.
  const std::uint8_t pe[] = {
      'P', 'E', 0, 0, static_cast<std::uint8_t>(machine), static_cast<std::uint8_t>(machine >> 8)};
  std::copy(std::begin(pe), std::end(pe), bytes.begin() + 0x40);
  return bytes;
}

// Sets an environment variable for one scope.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value) : FName(name) {
    // The old value is copied at once, since setenv may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv(name)) FOld = old;
    // A null value removes the variable for the scope, which is not the same as setting it to an
    // empty text.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // A variable that was not set before is removed again, so later tests see the environment they
  // would have had.
  ~TScopedEnv() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }

 private:
  // Not copied: the name must outlive the object, as string literals do.
  const char* FName;
  std::optional<std::string> FOld;
};

class InstallerTest : public ::testing::Test {
 protected:
  // Runs before each test on that test's own folder, so a test may change or add builds without
  // touching another's.
  void SetUp() override {
    std::filesystem::create_directories(FDir.File("savers/win32"));
    std::filesystem::create_directories(FDir.File("savers/win64"));
    WriteWholeFile(FDir.File("savers/win32/slidesaver.scr"), FakeProgram(0x14C));
    WriteWholeFile(FDir.File("savers/win64/slidesaver.scr"), FakeProgram(0x8664));
  }

  // A data file of one small picture with the given author texts.
  std::string DataFile(const std::string& name, const std::string& company = "", const std::string& url = "",
                       const std::string& copyright = "") {
    TDataFilePack pack;
    pack.Settings.AuthorCompanyName.SetText(company);
    pack.Settings.AuthorUrl.SetText(url);
    pack.Settings.AuthorCopyright.SetText(copyright);
    // The 300 bytes are no real bitmap; the installer tests need only a payload of known size.
    pack.Pictures.push_back({"one.bmp", std::vector<std::uint8_t>(300, 7)});
    std::string path = FDir.File(name);
    WriteWholeFile(path, pack.Bytes());
    return path;
  }

  struct TResult {
    int Code;
    std::string Out, Err;
  };
  TResult Run(std::vector<std::string> args) {
    // Callers pass only what follows the subcommand's name.
    args.insert(args.begin(), "installer");
    std::ostringstream out, err;
    int code = SlidepackCommand(args, out, err);
    return {code, out.str(), err.str()};
  }

  // Every file in the temporary folder's top level.
  std::vector<std::string> TopFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare as whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A member of the fixture, so each test gets a new folder.
  TTempDir FDir;
};

// Each case breaks one thing and expects exit code kExitError, a telling message, nothing on the
// normal output and an unchanged folder. Most cases aim at an existing "Old Setup.exe", which
// shows that a failed build does not cost the user the previous setup program.
TEST_F(InstallerTest, ErrorsLeaveNoSetupProgram) {
  std::string good = DataFile("Beach.vyr");
  std::vector<std::uint8_t> bytes = ReadWholeFile(good);
  // 700 bytes end before the offsets 1096 and 1108 that the other damaged files change.
  std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + 700);
  WriteWholeFile(FDir.File("Short.vyr"), truncated);
  std::vector<std::uint8_t> outside = bytes;
  // With the two low bytes at 0xFF the size is at least 65535, far more than the 300 bytes stored.
  outside[1108 + 8] = 0xFF;  // the picture's size reaches past the file's end
  outside[1108 + 9] = 0xFF;
  WriteWholeFile(FDir.File("Outside.vyr"), outside);
  std::vector<std::uint8_t> noPictures = bytes;
  // The one picture's count drops from 1 to 0, while its data stays in the file.
  noPictures[1096] = 0;
  WriteWholeFile(FDir.File("Empty.vyr"), noPictures);
  WriteWholeFile(FDir.File("Old Setup.exe"), {'o', 'l', 'd'});
  DataFile("my.photos.vyr");
  std::filesystem::create_directories(FDir.File("only32/win32"));
  WriteWholeFile(FDir.File("only32/win32/slidesaver.scr"), FakeProgram(0x14C));
  // Both builds are present but in each other's folder, so only a look at the machine field can
  // tell.
  std::filesystem::create_directories(FDir.File("swapped/win32"));
  std::filesystem::create_directories(FDir.File("swapped/win64"));
  WriteWholeFile(FDir.File("swapped/win32/slidesaver.scr"), FakeProgram(0x8664));
  WriteWholeFile(FDir.File("swapped/win64/slidesaver.scr"), FakeProgram(0x14C));
  // Taken after the last fixture file is written; anything added later would count as a leftover.
  std::vector<std::string> before = TopFiles();

  const std::string savers = FDir.File("savers");
  const std::string out = FDir.File("Old Setup.exe");
  struct TCase {
    const char* What;
    std::vector<std::string> Args;
    const char* Makensis;  // SLIDEPACK_MAKENSIS, or null for the one on the PATH
    const char* Path;      // PATH, or null to keep it
    const char* Message;
  };
  const TCase cases[] = {
      {"missing data file",
       {FDir.File("None.vyr"), "--saver-dir", savers, "-o", out},
       nullptr,
       nullptr,
       "None.vyr"},
      {"data file cut short",
       {FDir.File("Short.vyr"), "--saver-dir", savers, "-o", out},
       nullptr,
       nullptr,
       "Short.vyr"},
      {"payload outside the file",
       {FDir.File("Outside.vyr"), "--saver-dir", savers, "-o", out},
       nullptr,
       nullptr,
       "damaged"},
      {"no pictures",
       {FDir.File("Empty.vyr"), "--saver-dir", savers, "-o", out},
       nullptr,
       nullptr,
       "holds no pictures"},
      {"dot in the data file's name",
       {FDir.File("my.photos.vyr"), "--saver-dir", savers},
       nullptr,
       nullptr,
       "give another with --name"},
      {"name with a colon",
       {good, "--name", "Beach: Day", "--saver-dir", savers, "-o", out},
       nullptr,
       nullptr,
       "the character :"},
      {"device name", {good, "--name", "aux", "--saver-dir", savers, "-o", out}, nullptr, nullptr, "device"},
      {"no saver builds",
       {good, "--saver-dir", FDir.File("nowhere"), "-o", out},
       nullptr,
       nullptr,
       "saver builds are missing"},
      {"no 64-bit build",
       {good, "--saver-dir", FDir.File("only32"), "-o", out},
       nullptr,
       nullptr,
       "only32/win64/bin/slidesaver.scr"},
      {"builds swapped",
       {good, "--saver-dir", FDir.File("swapped"), "-o", out},
       nullptr,
       nullptr,
       "is not the 32-bit saver build"},
      {"makensis missing",
       {good, "--saver-dir", savers, "-o", out},
       nullptr,
       "/nonexistent",
       "makensis was not found"},
      {"makensis not startable",
       {good, "--saver-dir", savers, "-o", out},
       "/nonexistent/makensis",
       nullptr,
       "cannot start makensis"},
      {"makensis fails",
       {good, "--saver-dir", savers, "-o", out},
       "/bin/false",
       nullptr,
       "makensis failed with exit code 1"},
      {"output folder missing",
       {good, "--saver-dir", savers, "-o", FDir.File("no/such/Setup.exe")},
       nullptr,
       nullptr,
       "does not exist"},
      {"unknown option", {good, "--quiet"}, nullptr, nullptr, "unknown option --quiet"},
      {"two data files", {good, good}, nullptr, nullptr, "one data file"},
  };
  for (const TCase& c : cases) {
    // Null unsets the variable, so a SLIDEPACK_MAKENSIS in the developer's own environment cannot
    // decide the outcome.
    TScopedEnv makensis("SLIDEPACK_MAKENSIS", c.Makensis);
    // Left empty when the case keeps PATH; otherwise its destructor restores PATH at the end of
    // the pass, before the next case runs.
    std::optional<TScopedEnv> path;
    if (c.Path) path.emplace("PATH", c.Path);
    TResult r = Run(c.Args);
    EXPECT_EQ(r.Code, kExitError) << c.What;
    EXPECT_THAT(r.Err, HasSubstr(c.Message)) << c.What;
    EXPECT_EQ(r.Out, "") << c.What;
    // Sees only the top level, which is where the data files and the old setup program are.
    EXPECT_EQ(TopFiles(), before) << c.What << ": a file was left or removed";
    // The list of names would not show an overwritten file, so the contents are compared too.
    EXPECT_EQ(ReadWholeFile(out), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << c.What;
  }
}

// The UTF-16 text of the version resource's value `key` in an executable.
std::string VersionValue(const std::vector<std::uint8_t>& exe, const std::string& key) {
  // The resource stores UTF-16 with the low byte first, so an ASCII key becomes each character
  // followed by a zero byte.
  auto wide = [](const std::string& ascii) {
    std::string w;
    for (char c : ascii) w += {c, '\0'};
    return w;
  };
  std::string bytes(exe.begin(), exe.end());
  // The terminator is part of the search, so a longer key that merely begins with `key` does not
  // match.
  std::size_t at = bytes.find(wide(key) + std::string(2, '\0'));
  if (at == std::string::npos) return "<none>";
  // Skips the key and its terminator: "ProductName" has 11 characters, so 24 bytes.
  at += 2 * key.size() + 2;
  while (at % 4) ++at;  // the value starts on a 32-bit boundary
  std::string value;
  // Reads 16-bit units up to a zero one. A single zero byte must not stop it, as every ASCII
  // character has one.
  for (; at + 1 < bytes.size() && (bytes[at] || bytes[at + 1]); at += 2) {
    unsigned code = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    if (code < 0x80)
      value += static_cast<char>(code);
    else if (code < 0x800)
      value += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    else
      value += "?";
  }
  return value;
}

// makensis takes the script whatever the data file's texts hold, and they come
// out as they were; the setup program is a 32-bit Windows program.
TEST_F(InstallerTest, HostileTextsBuildAsTheyAre) {
  // Holds the characters that NSIS, a shell or a preprocessor might act on, yet none that
  // SaverNameProblem refuses.
  const std::string name = "a$b'c`d{e}${NSISDIR}$(^Name)%TEMP%;#!x";
  // The final backslash lands directly before the closing quote of the script's string, and must
  // not escape it.
  const std::string company = "Say \"$WINDIR\" `now` \\";
  // 0xA9 alone makes this a Windows-1252 text, so the check below expects the sign as C2 A9. The
  // line break and the typed-out $\n must stay different from each other.
  const std::string copyright = "\xA9 2026 ${__DATE__}\r\nline two $\\n";
  std::string vyr = DataFile("plain.vyr", company, "http://example.org/?a=$1&b={2}", copyright);
  std::string setup = FDir.File("Hostile Setup.exe");
  TResult r = Run({vyr, "--name", name, "--saver-dir", FDir.File("savers"), "-o", setup});
  ASSERT_EQ(r.Code, kExitOk) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr(setup));
  std::vector<std::uint8_t> exe = ReadWholeFile(setup);
  // The installer itself is a 32-bit program even though it carries both builds.
  EXPECT_EQ(PeMachine(exe), std::optional<std::uint16_t>(0x14C));
  EXPECT_EQ(VersionValue(exe, "ProductName"), name);
  EXPECT_EQ(VersionValue(exe, "CompanyName"), company);
  EXPECT_EQ(VersionValue(exe, "LegalCopyright"), "\xC2\xA9 2026 ${__DATE__}\r\nline two $\\n");
  EXPECT_EQ(VersionValue(exe, "ProductVersion"), SV_VERSION);
  // Only the setup program is left beside the data file.
  EXPECT_EQ(TopFiles(), (std::vector<std::string>{"Hostile Setup.exe", "plain.vyr"}));
}

// Without --name and -o, the name comes from the data file with .vyr removed, and the setup
// program lands beside it. The blank in "Beach Scenes" also has to survive the paths and the
// script.
TEST_F(InstallerTest, DefaultNameAndPlace) {
  std::string vyr = DataFile("Beach Scenes.vyr", "Example Ltd");
  // --no-select is given here so that a script without the selection step is built as well.
  TResult r = Run({vyr, "--saver-dir", FDir.File("savers"), "--no-select"});
  ASSERT_EQ(r.Code, kExitOk) << r.Err;
  std::vector<std::uint8_t> exe = ReadWholeFile(FDir.File("Beach Scenes Setup.exe"));
  EXPECT_EQ(VersionValue(exe, "ProductName"), "Beach Scenes");
  EXPECT_EQ(VersionValue(exe, "CompanyName"), "Example Ltd");
}

}  // namespace
}  // namespace sv
