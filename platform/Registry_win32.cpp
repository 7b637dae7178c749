/*
 * Reads registry values in two steps: a successful open replaces the held key, and ReadValue then
 * copies a value's raw bytes, which DataText can decode as UTF-16.
 */
#include "platform/Registry_win32.h"

#include "platform/Text_win32.h"

namespace sv {

bool TRegistry::OpenKeyReadOnly(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(FRoot, Widen(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  FKey.Reset(key);
  return true;
}

TRegistryData TRegistry::ReadValue(const std::string& name) const {
  TRegistryData data;
  if (!FKey) return data;
  std::wstring wideName = Widen(name);
  // The size may change between the two calls; a few rounds settle it.
  for (int round = 0; round < 4; ++round) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG status = RegQueryValueExW(FKey.Get(), wideName.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return data;
    std::vector<BYTE> bytes(size);
    status = RegQueryValueExW(FKey.Get(), wideName.c_str(), nullptr, &type,
                              bytes.empty() ? nullptr : bytes.data(), &size);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return data;
    // The second call can return fewer bytes than the first announced, so the buffer shrinks to
    // what was written.
    bytes.resize(size);
    data.Present = true;
    data.Type = type;
    data.Bytes = std::move(bytes);
    return data;
  }
  return data;
}

std::string TRegistry::DataText(const TRegistryData& data) {
  std::wstring text;
  // Bytes pair up low byte first: 41 00 gives 'A'. An odd last byte is dropped, and empty data
  // gives an empty text.
  for (size_t i = 0; i + 1 < data.Bytes.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(data.Bytes[i] | data.Bytes[i + 1] << 8);
    if (c == L'\0') break;
    text += c;
  }
  return Narrow(text);
}

}  // namespace sv
