#include "fullscreen/FullScreen_win32.h"

namespace sv {

// FIXME: the form is not wired yet; the saver ends at once.
int RunFullScreenSaver() {
  return 0;
}

}  // namespace sv
