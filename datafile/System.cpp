#include <atomic>

#include "datafile/DataFile.h"
#include "datafile/PlatformSystem.h"

namespace sv {

namespace {
// Replaced only by tests, before the code under test runs; atomic so that a
// reader on the saver thread never sees a torn pointer.
std::atomic<ISystemInfo*> gSystem{nullptr};
}  // namespace

ISystemInfo& System() {
  ISystemInfo* system = gSystem.load(std::memory_order_acquire);
  return system ? *system : PlatformSystem();
}

void SetSystem(ISystemInfo* system) {
  gSystem.store(system, std::memory_order_release);
}

}  // namespace sv
