/*
 * Turns a path into an owned module whose entry points stay valid only as long as the returned
 * object lives.
 */
#include "platform/Library_win32.h"

#include <windows.h>

#include "platform/Scoped_win32.h"
#include "platform/Text_win32.h"

namespace sv {

namespace {

class TWin32Library : public ILibrary {
 public:
  explicit TWin32Library(HMODULE module) : FModule(module) {}
  void* Symbol(const std::string& name) override {
    return reinterpret_cast<void*>(GetProcAddress(FModule.Get(), name.c_str()));
  }

 private:
  TScopedLibrary FModule;
};

}  // namespace

std::unique_ptr<ILibrary> TWin32LibraryLoader::Load(const std::string& path) {
  DWORD previous = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  HMODULE module = LoadLibraryW(Widen(path).c_str());
  // Restored before the null check, so a failed load also leaves the thread's error mode as it was
  // found.
  SetThreadErrorMode(previous, nullptr);
  if (!module) return nullptr;
  return std::make_unique<TWin32Library>(module);
}

}  // namespace sv
