// The operating system's own ISystemInfo, supplied by System_posix.cpp or
// System_win32.cpp; everything else asks System().
#pragma once

#include "datafile/DataFile.h"

namespace sv {

ISystemInfo& PlatformSystem();

}  // namespace sv
