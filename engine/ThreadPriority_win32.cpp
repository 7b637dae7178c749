/*
 * Sets one of two absolute levels, so repeated calls do not accumulate.
 */
#include "engine/ThreadPriority.h"

#include <windows.h>

namespace sv {

void SetBackgroundPriority(bool background) {
  SetThreadPriority(GetCurrentThread(), background ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_NORMAL);
}

}  // namespace sv
