/*
 * Runs tables of inputs against the rules for asking a password and against the joining of the
 * library path. The first test gives decoded values straight to PasswordProtectionOn. The second
 * starts from raw bytes and passes what DecodeRegistryValue returns on to PasswordProtectionOn, so
 * it covers both steps in sequence. Rows share no state, and a failed row prints its inputs or
 * name while the loop goes on to the next.
 */
#include "fullscreen/PasswordCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sv {
namespace {

// The first row holds an integer 1 under a key that is not open and expects off: KeyOpened is
// decisive before the value is looked at.
TEST(PasswordCheckTest, UsePasswordReadings) {
  struct TCase {
    bool KeyOpened;
    TRegistryValue::TKind Kind;
    // Must stay 64 bits wide: the low 32 bits of 0x100000000 are all zero, so a cut to 32 bits
    // would turn that row from on to off.
    std::int64_t Integer;
    // Counts for rkString alone. The last row puts "0" beside rkOther and still expects on, so
    // text left in a value of another kind must not switch protection off.
    const char* Text;
    bool On;
  };
  // Both sides of the 32-bit limit expect on, 2147483647 as an integer other than 0 and 2147483648
  // as text that holds none. These rows fix the outcome, not the route to it.
  const TCase cases[] = {
      {false, TRegistryValue::rkInteger, 1, "", false},
      {true, TRegistryValue::rkMissing, 0, "", false},
      {true, TRegistryValue::rkInteger, 0, "", false},
      {true, TRegistryValue::rkInteger, 1, "", true},
      {true, TRegistryValue::rkInteger, 2, "", true},
      {true, TRegistryValue::rkInteger, -1, "", true},
      {true, TRegistryValue::rkInteger, 0x100000000, "", true},
      {true, TRegistryValue::rkString, 0, "1", true},
      {true, TRegistryValue::rkString, 0, "0", false},
      {true, TRegistryValue::rkString, 0, " 1 ", true},
      {true, TRegistryValue::rkString, 0, "+1", true},
      {true, TRegistryValue::rkString, 0, "-1", true},
      {true, TRegistryValue::rkString, 0, "-0", false},
      {true, TRegistryValue::rkString, 0, "00", false},
      {true, TRegistryValue::rkString, 0, " 0\t", false},
      {true, TRegistryValue::rkString, 0, "2147483647", true},
      {true, TRegistryValue::rkString, 0, "-2147483648", true},
      // Values that exist but hold no integer: protection stays on.
      {true, TRegistryValue::rkString, 0, "2147483648", true},
      {true, TRegistryValue::rkString, 0, "99999999999999999999999", true},
      {true, TRegistryValue::rkString, 0, "", true},
      {true, TRegistryValue::rkString, 0, " ", true},
      {true, TRegistryValue::rkString, 0, "-", true},
      {true, TRegistryValue::rkString, 0, "1x", true},
      {true, TRegistryValue::rkString, 0, "0x", true},
      {true, TRegistryValue::rkString, 0, "yes", true},
      {true, TRegistryValue::rkString, 0, "$0", true},
      {true, TRegistryValue::rkOther, 0, "0", true},
  };
  for (const TCase& c : cases) {
    // The inner braces fill TRegistryValue by position, so the order of its fields matters here.
    TDesktopPasswordSetting setting{c.KeyOpened, {c.Kind, c.Integer, c.Text}};
    EXPECT_EQ(PasswordProtectionOn(setting), c.On)
        << c.KeyOpened << " " << c.Kind << " " << c.Integer << " '" << c.Text << "'";
  }
}

// What each stored form of the value reads as, and whether it asks for the
// password.
TEST(PasswordCheckTest, StoredFormsOfTheValue) {
  struct TCase {
    const char* Name;
    std::uint32_t Type;
    std::vector<std::uint8_t> Bytes;
    TRegistryValue::TKind Kind;
    bool On;
  };
  // UTF-16, low byte first: the character '1' is the pair '1', 0, and the second pair is the
  // terminating NUL.
  const std::vector<std::uint8_t> u16one = {'1', 0, 0, 0};
  // Multi-byte rows set a byte other than the first, so a reader of the first byte alone fails:
  // {0, 1, 0, 0} is 1 * 256, and the sixth byte of the qword is worth 1 << (5 * 8). Nine zero
  // bytes expect on although all are zero, because they are too many for an integer. In {'0', 0,
  // '1'} the last byte is half a character and is dropped, which leaves "0" and off.
  const TCase cases[] = {
      {"dword 1", rtDword, {1, 0, 0, 0}, TRegistryValue::rkInteger, true},
      {"dword 0", rtDword, {0, 0, 0, 0}, TRegistryValue::rkInteger, false},
      {"dword 0x100", rtDword, {0, 1, 0, 0}, TRegistryValue::rkInteger, true},
      {"dword of 2 bytes", rtDword, {1, 0}, TRegistryValue::rkOther, true},
      {"big-endian 1", rtDwordBigEndian, {0, 0, 0, 1}, TRegistryValue::rkInteger, true},
      {"big-endian 0", rtDwordBigEndian, {0, 0, 0, 0}, TRegistryValue::rkInteger, false},
      {"qword 1<<40", rtQword, {0, 0, 0, 0, 0, 1, 0, 0}, TRegistryValue::rkInteger, true},
      {"qword 0", rtQword, {0, 0, 0, 0, 0, 0, 0, 0}, TRegistryValue::rkInteger, false},
      {"binary 01000000", rtBinary, {1, 0, 0, 0}, TRegistryValue::rkInteger, true},
      {"binary 01", rtBinary, {1}, TRegistryValue::rkInteger, true},
      {"binary 00", rtBinary, {0}, TRegistryValue::rkInteger, false},
      {"binary 00000000", rtBinary, {0, 0, 0, 0}, TRegistryValue::rkInteger, false},
      {"binary of 8 bytes, top one set", rtBinary, {0, 0, 0, 0, 0, 0, 0, 1}, TRegistryValue::rkInteger, true},
      {"binary of 8 zero bytes", rtBinary, std::vector<std::uint8_t>(8, 0), TRegistryValue::rkInteger, false},
      {"binary of 9 bytes", rtBinary, std::vector<std::uint8_t>(9, 0), TRegistryValue::rkOther, true},
      {"binary, empty", rtBinary, {}, TRegistryValue::rkOther, true},
      {"sz 1", rtSz, u16one, TRegistryValue::rkString, true},
      {"sz 0", rtSz, {'0', 0, 0, 0}, TRegistryValue::rkString, false},
      {"sz 0 without its NUL", rtSz, {'0', 0}, TRegistryValue::rkString, false},
      {"sz 0 with an odd byte", rtSz, {'0', 0, '1'}, TRegistryValue::rkString, false},
      {"sz 0 then more after the NUL", rtSz, {'0', 0, 0, 0, '1', 0}, TRegistryValue::rkString, false},
      {"sz of a non-ASCII character", rtSz, {0x10, 0x01, 0, 0}, TRegistryValue::rkString, true},
      {"expand sz 0", rtExpandSz, {'0', 0, 0, 0}, TRegistryValue::rkString, false},
      {"multi sz \"1\"", rtMultiSz, {'1', 0, 0, 0, 0, 0}, TRegistryValue::rkString, true},
      {"multi sz \"0\", \"1\"",
       rtMultiSz,
       {'0', 0, 0, 0, '1', 0, 0, 0, 0, 0},
       TRegistryValue::rkString,
       false},
      {"multi sz, empty", rtMultiSz, {0, 0}, TRegistryValue::rkString, true},
      {"none", rtNone, {1, 0, 0, 0}, TRegistryValue::rkOther, true},
      {"link", rtLink, {'0', 0}, TRegistryValue::rkOther, true},
  };
  for (const TCase& c : cases) {
    TRegistryValue value = DecodeRegistryValue(c.Type, c.Bytes);
    // Checked apart from the outcome because many wrong readings also end in on: the two-byte
    // dword {1, 0} misread as the integer 1 would pass the next check.
    EXPECT_EQ(value.Kind, c.Kind) << c.Name;
    EXPECT_EQ(PasswordProtectionOn(TDesktopPasswordSetting{true, value}), c.On) << c.Name;
  }
}

// A root such as "C:\" already ends in a backslash and must not get a second; an empty directory
// must not yield a path that begins with one.
TEST(PasswordCheckTest, LibraryPath) {
  struct TCase {
    const char* Directory;
    const char* Path;
  };
  const TCase cases[] = {
      {"C:\\windows\\system32", "C:\\windows\\system32\\PASSWORD.CPL"},
      {"C:\\windows\\system32\\", "C:\\windows\\system32\\PASSWORD.CPL"},
      {"C:\\", "C:\\PASSWORD.CPL"},
      {"", "PASSWORD.CPL"},
  };
  for (const TCase& c : cases) EXPECT_EQ(PasswordLibraryPath(c.Directory), c.Path) << c.Directory;
}

}  // namespace
}  // namespace sv
