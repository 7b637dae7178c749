// A library file loaded at run time and its entry points looked up by name.
// The Win32 loader is in Library_win32; the tests load scripted fakes.
#pragma once

#include <memory>
#include <string>

namespace sv {

// A loaded library file. Destroying it releases the library.
class ILibrary {
 public:
  virtual ~ILibrary() = default;
  // The entry point exported under exactly this name, or nullptr.
  virtual void* Symbol(const std::string& name) = 0;
};

class ILibraryLoader {
 public:
  virtual ~ILibraryLoader() = default;
  // Loads the library at path (a bare file name goes to the platform's search);
  // nullptr when it cannot be loaded.
  virtual std::unique_ptr<ILibrary> Load(const std::string& path) = 0;
};

}  // namespace sv
