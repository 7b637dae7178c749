#include "preview/Preview_win32.h"

namespace sv {

// FIXME: the preview window is not wired yet; the preview ends at once.
int RunPreview() {
  return 0;
}

}  // namespace sv
