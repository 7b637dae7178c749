// Loading a library file and looking up its entry points by name.
#pragma once

#include "platform/Library.h"

namespace sv {

// LoadLibraryW with the system's error dialogs suppressed: a file that is no
// library for this process gives nullptr, never a message box.
class TWin32LibraryLoader : public ILibraryLoader {
 public:
  std::unique_ptr<ILibrary> Load(const std::string& path) override;
};

}  // namespace sv
