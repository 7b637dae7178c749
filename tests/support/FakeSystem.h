// Test support: a system interface over a temporary folder, and the folder.
// Header-only and posix-only, for native tests of every subsystem that reads
// data files.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "datafile/DataFile.h"

namespace sv {

// A fresh, empty folder under the system's temporary directory, removed with
// everything in it when the object goes.
class TTempDir {
 public:
  TTempDir() {
    static std::atomic<int> counter{0};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate =
          base / ("sv-test-" + std::to_string(Pid()) + "-" + std::to_string(counter++));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        FPath = candidate;
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary folder");
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  ~TTempDir() {
    std::error_code error;
    std::filesystem::remove_all(FPath, error);
  }

  std::string Path() const { return FPath.string(); }
  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  static long Pid() { return static_cast<long>(getpid()); }
  std::filesystem::path FPath;
};

// The system directory is a folder of the test's choosing; the executable's
// path and the resources are whatever the test sets. Installed with
// SetSystem(&fake) and removed again when it goes.
class TFakeSystem : public ISystemInfo {
 public:
  TFakeSystem() { SetSystem(this); }
  ~TFakeSystem() override { SetSystem(nullptr); }

  std::string SystemDirectory() override {
    if (FFailSystemDirectory) throw EAPIRoutines(kSystemDirError);
    return FSystemDirectory;
  }
  std::string ExecutablePath() override { return FExecutablePath; }
  std::vector<std::uint8_t> RawResource(const std::string& name) override {
    auto found = FResources.find(name);
    if (found == FResources.end()) throw EResNotFound("Resource " + name + " not found");
    return found->second;
  }
  char PathSeparator() const override { return FSeparator; }
  std::string LocalAppDataDirectory() override {
    if (FLocalAppData.empty()) return ISystemInfo::LocalAppDataDirectory();
    return FLocalAppData;
  }
  std::optional<std::vector<std::uint8_t>> UserRecord(const std::string& name) override {
    auto found = FUserRecords.find(name);
    if (found == FUserRecords.end()) return std::nullopt;
    return found->second;
  }
  void SetUserRecord(const std::string& name, std::span<const std::uint8_t> bytes) override {
    if (FFailUserRecord) ISystemInfo::SetUserRecord(name, bytes);
    FUserRecords[name].assign(bytes.begin(), bytes.end());
  }
  void RemoveUserRecord(const std::string& name) override { FUserRecords.erase(name); }

  std::string FSystemDirectory;
  std::string FLocalAppData;  // empty: this user has no such folder
  // This user's stored records by name, as the registry would hold them.
  std::map<std::string, std::vector<std::uint8_t>> FUserRecords;
  bool FFailUserRecord = false;
  std::string FExecutablePath = "slidesaver.scr";
  std::map<std::string, std::vector<std::uint8_t>> FResources;
  char FSeparator = kNativePathSeparator;
  bool FFailSystemDirectory = false;
};

// For the scope of the object, file permissions apply to the test: a test
// process of root (which they do not bind) takes the identity of the user
// "nobody" (65534) and gets its own back at the end. Folders the code under
// test has to write need mode 0777 then.
class TAsUnprivilegedUser {
 public:
  TAsUnprivilegedUser() {
    if (geteuid() != 0) return;
    if (setegid(kNobody) != 0 || seteuid(kNobody) != 0)
      throw std::runtime_error("cannot take the identity of the user nobody for a test of file permissions");
    FWasRoot = true;
  }
  TAsUnprivilegedUser(const TAsUnprivilegedUser&) = delete;
  TAsUnprivilegedUser& operator=(const TAsUnprivilegedUser&) = delete;
  ~TAsUnprivilegedUser() {
    if (!FWasRoot) return;
    if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
  }

 private:
  static constexpr uid_t kNobody = 65534;
  bool FWasRoot = false;
};

// Sets a folder's permission bits (0777 writable by anyone, 0555 by nobody).
inline void SetMode(const std::string& path, std::filesystem::perms mode) {
  std::filesystem::permissions(path, mode, std::filesystem::perm_options::replace);
}

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sv
