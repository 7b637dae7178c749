// Read-only registry access: open a key without creating it, read a value as stored.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/Scoped_win32.h"

namespace sv {

struct TRegistryData {
  bool Present = false;
  DWORD Type = REG_NONE;
  std::vector<BYTE> Bytes;
};

class TRegistry {
 public:
  explicit TRegistry(HKEY root) : FRoot(root) {}
  // True when the key exists and could be opened for reading; never creates it.
  bool OpenKeyReadOnly(const std::string& path);
  // The value of the open key as stored; Present false when it is missing or no key is open.
  TRegistryData ReadValue(const std::string& name) const;
  // REG_SZ and REG_EXPAND_SZ data as UTF-8, up to the first NUL.
  static std::string DataText(const TRegistryData& data);

 private:
  HKEY FRoot;
  TScopedRegKey FKey;
};

}  // namespace sv
