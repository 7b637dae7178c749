// The system interface of the running saver.
#include <windows.h>

#include "datafile/PlatformSystem.h"
#include "datafile/SystemQuery.h"
#include "platform/Text_win32.h"

namespace sv {

namespace {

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
};

}  // namespace

ISystemInfo& PlatformSystem() {
  static TWin32System system;
  return system;
}

}  // namespace sv
