// The system interface of the running saver.
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include "datafile/PlatformSystem.h"
#include "datafile/SystemQuery.h"
#include "platform/Scoped_win32.h"
#include "platform/Text_win32.h"

namespace sv {

namespace {

// Every saver's per-user records are values of this key of the current user.
constexpr const wchar_t* kUserRecordKey = L"Software\\Slidesaver";
// A settings record is 1096 bytes; a value far larger than that is not one and
// is not read into memory.
constexpr DWORD kLargestUserRecord = 64 * 1024;

class TWin32System final : public ISystemInfo {
 public:
  std::string SystemDirectory() override {
    return Narrow(QuerySystemDirectory<wchar_t>(
        [](wchar_t* buffer, std::uint32_t size) { return GetSystemDirectoryW(buffer, size); }));
  }

  // Windows may start a saver by its 8.3 name (BEACHS~1.SCR); the data file is
  // named after the long one, so the module name is made long before use.
  std::string ExecutablePath() override {
    std::wstring module = QueryModuleFileName<wchar_t>(
        [](wchar_t* buffer, std::uint32_t size) { return GetModuleFileNameW(nullptr, buffer, size); });
    if (module.empty()) return {};
    DWORD needed = GetLongPathNameW(module.c_str(), nullptr, 0);
    if (needed == 0) return Narrow(module);
    std::wstring full(needed, L'\0');
    DWORD n = GetLongPathNameW(module.c_str(), full.data(), needed);
    if (n == 0 || n >= needed) return Narrow(module);
    full.resize(n);
    return Narrow(full);
  }

  std::vector<std::uint8_t> RawResource(const std::string& name) override {
    std::wstring wide = Widen(name);
    HRSRC info = FindResourceW(nullptr, wide.c_str(), RT_RCDATA);
    HGLOBAL handle = info ? LoadResource(nullptr, info) : nullptr;
    const void* data = handle ? LockResource(handle) : nullptr;
    if (!data) throw EResNotFound("Resource " + name + " not found");
    // Module resources need no release: they live as long as the module.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + SizeofResource(nullptr, info));
  }

  std::string LocalAppDataDirectory() override {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                buffer)) ||
        buffer[0] == L'\0')
      throw EAPIRoutines(kNoLocalAppDataError);
    std::wstring folder(buffer);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return Narrow(folder);
  }

  std::optional<std::vector<std::uint8_t>> UserRecord(const std::string& name) override {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserRecordKey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS)
      return std::nullopt;
    TScopedRegKey key(raw);
    std::wstring value = Widen(name);
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
      return std::nullopt;
    // Too large to be a record: reported as an empty one, which is refused.
    if (size > kLargestUserRecord) return std::vector<std::uint8_t>();
    std::vector<std::uint8_t> bytes(size);
    if (RegQueryValueExW(key.Get(), value.c_str(), nullptr, &type, bytes.empty() ? nullptr : bytes.data(),
                         &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
      return std::nullopt;
    bytes.resize(size);
    return bytes;
  }

  void SetUserRecord(const std::string& name, std::span<const std::uint8_t> bytes) override {
    HKEY raw = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, kUserRecordKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &raw, nullptr);
    if (status == ERROR_SUCCESS) {
      TScopedRegKey key(raw);
      status = RegSetValueExW(key.Get(), Widen(name).c_str(), 0, REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size()));
    }
    if (status != ERROR_SUCCESS)
      throw EWriteError("Cannot store the settings for this user in \"" + UserRecordPlace(name) + "\". " +
                        SystemErrorText(static_cast<DWORD>(status)));
  }

  void RemoveUserRecord(const std::string& name) override {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserRecordKey, 0, KEY_SET_VALUE, &raw) != ERROR_SUCCESS) return;
    TScopedRegKey key(raw);
    RegDeleteValueW(key.Get(), Widen(name).c_str());
  }
};

}  // namespace

ISystemInfo& PlatformSystem() {
  static TWin32System system;
  return system;
}

}  // namespace sv
