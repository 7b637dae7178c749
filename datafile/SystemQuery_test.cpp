/*
 * Checks the retry logic of both system string queries natively, against fakes that keep to the
 * Win32 return conventions. The directory fake counts its calls, which shows how often a buffer
 * had to be replaced. The module fake cuts its text instead, so only a complete result shows that
 * the buffer grew far enough.
 */
#include "datafile/SystemQuery.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sv {
namespace {

// Behaves as GetSystemDirectoryW over a directory of the given text.
struct TFakeDirectoryQuery {
  std::u16string Directory;
  int Calls = 0;
  std::uint32_t operator()(char16_t* buffer, std::uint32_t capacity) {
    ++Calls;
    if (Directory.size() + 1 > capacity) return static_cast<std::uint32_t>(Directory.size() + 1);
    std::copy(Directory.begin(), Directory.end(), buffer);
    buffer[Directory.size()] = 0;
    return static_cast<std::uint32_t>(Directory.size());
  }
};

TEST(QuerySystemDirectory, AsksAgainWithTheReportedSize) {
  struct TCase {
    std::size_t Length;
    int Calls;
  };
  // The step lies at the first buffer of 261 units: 260 characters and the terminator fit at once,
  // while 261 make the fake report 262, and the second call succeeds with that.
  const TCase cases[] = {{1, 1}, {19, 1}, {259, 1}, {260, 1}, {261, 2}, {262, 2}, {300, 2}, {4000, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Length);
    std::u16string dir = u"C:\\";
    while (dir.size() < c.Length) dir += char16_t(u'a' + dir.size() % 26);
    TFakeDirectoryQuery query{dir};
    // The query is taken by value; without std::ref a copy would do the counting and query.Calls
    // would stay 0.
    EXPECT_EQ(QuerySystemDirectory<char16_t>(std::ref(query)), dir);
    EXPECT_EQ(query.Calls, c.Calls);
  }
}

TEST(QuerySystemDirectory, FailureAndEndlessGrowthRaiseEAPIRoutines) {
  auto failing = [](char16_t*, std::uint32_t) -> std::uint32_t { return 0; };
  int calls = 0;
  auto growing = [&](char16_t*, std::uint32_t capacity) -> std::uint32_t {
    ++calls;
    return capacity + 10;
  };
  // Above kLongestPath, so the loop gives up before it would allocate a buffer of this size.
  auto absurd = [](char16_t*, std::uint32_t) -> std::uint32_t { return 0xFFFFFFFFu; };
  for (const char* name : {"failing", "growing", "absurd"}) {
    SCOPED_TRACE(name);
    try {
      if (name[0] == 'f') QuerySystemDirectory<char16_t>(failing);
      if (name[0] == 'g') QuerySystemDirectory<char16_t>(growing);
      if (name[0] == 'a') QuerySystemDirectory<char16_t>(absurd);
      ADD_FAILURE() << "no error";
    } catch (const EAPIRoutines& e) {
      EXPECT_STREQ(e.what(), kSystemDirError);
    }
  }
  // The capacities offered are 261, 271, 281 and 291; then the attempts are used up.
  EXPECT_LE(calls, 4);
}

// Behaves as GetModuleFileNameW: cuts the text to the buffer and then
// returns the buffer's size.
struct TFakeModuleQuery {
  std::u16string Name;
  std::uint32_t operator()(char16_t* buffer, std::uint32_t capacity) {
    std::size_t n = std::min<std::size_t>(Name.size(), capacity);
    std::copy(Name.begin(), Name.begin() + std::ptrdiff_t(n), buffer);
    if (n < capacity) buffer[n] = 0;
    return static_cast<std::uint32_t>(n);
  }
};

TEST(QueryModuleFileName, GrowsUntilTheNameFits) {
  // A length equal to the capacity counts as cut, so 261 and 522 each need one more doubling than
  // their size suggests.
  for (std::size_t length : {5u, 260u, 261u, 522u, 600u, 5000u}) {
    SCOPED_TRACE(length);
    std::u16string name(length, u'x');
    EXPECT_EQ(QueryModuleFileName<char16_t>(TFakeModuleQuery{name}), name);
  }
  EXPECT_TRUE(QueryModuleFileName<char16_t>(TFakeModuleQuery{u""}).empty());
  // The buffer doubles from 261 up to 16704; the next size, 33408, exceeds kLongestPath, so 40000
  // units end in an empty result.
  EXPECT_TRUE(QueryModuleFileName<char16_t>(TFakeModuleQuery{std::u16string(40000, u'y')}).empty());
}

}  // namespace
}  // namespace sv
