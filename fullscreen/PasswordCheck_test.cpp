#include "fullscreen/PasswordCheck.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

TEST(PasswordCheckTest, UsePasswordReadings) {
  struct TCase {
    bool KeyOpened;
    TRegistryValue::TKind Kind;
    std::int64_t Integer;
    const char* Text;
    bool On;
  };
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
      {true, TRegistryValue::rkString, 0, "2147483647", true},
      {true, TRegistryValue::rkString, 0, "2147483648", false},
      {true, TRegistryValue::rkString, 0, "-2147483648", true},
      {true, TRegistryValue::rkString, 0, "99999999999999999999999", false},
      {true, TRegistryValue::rkString, 0, "", false},
      {true, TRegistryValue::rkString, 0, " ", false},
      {true, TRegistryValue::rkString, 0, "-", false},
      {true, TRegistryValue::rkString, 0, "1x", false},
      {true, TRegistryValue::rkString, 0, "yes", false},
      {true, TRegistryValue::rkString, 0, "$1", false},
      {true, TRegistryValue::rkOther, 1, "1", false},
  };
  for (const TCase& c : cases) {
    TDesktopPasswordSetting setting{c.KeyOpened, {c.Kind, c.Integer, c.Text}};
    EXPECT_EQ(PasswordProtectionOn(setting), c.On)
        << c.KeyOpened << " " << c.Kind << " " << c.Integer << " '" << c.Text << "'";
  }
}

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
