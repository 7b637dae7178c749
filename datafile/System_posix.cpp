// The system interface on posix hosts, where only the tools and the tests run:
// there is no Windows system directory and no resource section.
#include <unistd.h>

#include <climits>

#include "datafile/PlatformSystem.h"

namespace sv {

namespace {

class TPosixSystem final : public ISystemInfo {
 public:
  std::string SystemDirectory() override { throw EAPIRoutines(kSystemDirError); }

  std::string ExecutablePath() override {
    std::string buffer(PATH_MAX, '\0');
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
  }

  std::vector<std::uint8_t> RawResource(const std::string& name) override {
    throw EResNotFound("Resource " + name + " not found");
  }
};

}  // namespace

ISystemInfo& PlatformSystem() {
  static TPosixSystem system;
  return system;
}

}  // namespace sv
