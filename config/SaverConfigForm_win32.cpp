#include "config/SaverConfigForm_win32.h"

#include <windows.h>

namespace sv {

// FIXME: the dialog itself is still missing; this only ends the mode.
int RunSettingsDialog() {
  return 0;
}

}  // namespace sv
