/*
 * Checks the splitting of raw command lines and the mode and windows that parsing takes from them.
 * The parsing cases go through SplitCommandLine and TArgumentList first, so a fault in splitting
 * shows up there too; the second suite tests splitting alone.
 */
#include "init/SavInit.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

constexpr std::uintptr_t kForeground = 0x5150;

struct TCommandLineCase {
  const char* Line;  // after the program's name
  std::int32_t Mode;
  std::int32_t Parent;
  // True expects kForeground after the parse, false expects 0.
  bool RemembersForeground;
};

class ParseCommandLineTest : public testing::TestWithParam<TCommandLineCase> {};

TEST_P(ParseCommandLineTest, GivesModeWindowAndForeground) {
  const TCommandLineCase& c = GetParam();
  // Leftovers of an earlier parse must not leak into this one.
  ParentWindow = 0;
  // Neither 0 nor kForeground, so a parse that leaves the variable unwritten fails in every row.
  PreviousForegroundWindow = 0xdead;
  // The program path holds a blank inside quotes. If it were split there, "Scenes.scr" would
  // become argument 1 and be read as the switch.
  TArgumentList args(SplitCommandLine(std::string("\"C:\\Savers\\Beach Scenes.scr\" ") + c.Line),
                     kForeground);
  ParseCommandLine(args);
  EXPECT_EQ(RunMode, c.Mode) << c.Line;
  EXPECT_EQ(ParentWindow, c.Parent) << c.Line;
  EXPECT_EQ(PreviousForegroundWindow, c.RemembersForeground ? kForeground : 0u) << c.Line;
}

// In "//c" the character after the prefix is a slash, which selects no mode of its own, hence the
// saver. The quoted "/p 5" is one argument, so P lacks its window and also falls to the saver. A
// lone pair of quotes is dropped in splitting and leaves no arguments. $1A is hexadecimal: 16 + 10
// = 26.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseCommandLineTest,
    testing::Values(
        TCommandLineCase{"", rmNoArguments, 0, false}, TCommandLineCase{"/c", rmConfigure, 0, true},
        TCommandLineCase{"/c:1234", rmConfigure, 0, true}, TCommandLineCase{"-C 99", rmConfigure, 0, true},
        TCommandLineCase{"/s", rmSaver, 0, true}, TCommandLineCase{"/S", rmSaver, 0, true},
        TCommandLineCase{"s", rmSaver, 0, true}, TCommandLineCase{"c", rmSaver, 0, true},
        TCommandLineCase{"//c", rmSaver, 0, true}, TCommandLineCase{"/p", rmSaver, 0, true},
        TCommandLineCase{"/p 1234", rmPreview, 1234, false},
        TCommandLineCase{"/Preview 1234", rmPreview, 1234, false},
        TCommandLineCase{"/p abc", rmPreview, 0, false}, TCommandLineCase{"/p 12x", rmPreview, 0, false},
        TCommandLineCase{"/p $1A", rmPreview, 26, false},
        TCommandLineCase{"/p \"  77\"", rmPreview, 77, false}, TCommandLineCase{"/a", rmSaver, 0, true},
        TCommandLineCase{"/a 1234", rmChangePassword, 1234, false},
        TCommandLineCase{"/x 5", rmSaver, 0, true}, TCommandLineCase{"\"\"", rmNoArguments, 0, false},
        TCommandLineCase{"\"/p 5\"", rmSaver, 0, true}, TCommandLineCase{"/\xC3\xA9", rmSaver, 0, true}));

struct TSplitCase {
  const char* Line;
  std::vector<std::string> Arguments;
};

class SplitCommandLineTest : public testing::TestWithParam<TSplitCase> {};

TEST_P(SplitCommandLineTest, SplitsAtBlanksAndGroupsQuotes) {
  // Compares whole vectors, so a surplus empty argument fails as surely as a wrong one.
  EXPECT_EQ(SplitCommandLine(GetParam().Line), GetParam().Arguments) << GetParam().Line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    testing::Values(TSplitCase{"", {}}, TSplitCase{"   ", {}}, TSplitCase{"a.scr", {"a.scr"}},
                    TSplitCase{"a.scr /p 1234", {"a.scr", "/p", "1234"}},
                    TSplitCase{"  a.scr\t/s  ", {"a.scr", "/s"}},
                    TSplitCase{"\"C:\\My Savers\\a.scr\" /c", {"C:\\My Savers\\a.scr", "/c"}},
                    TSplitCase{"a \"b c\"d e", {"a", "b cd", "e"}}, TSplitCase{"a \"\" b", {"a", "b"}},
                    TSplitCase{"a \"unterminated", {"a", "unterminated"}}));

}  // namespace
}  // namespace sv
