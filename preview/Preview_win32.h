// The preview mode: the slide show in a child window of the window that the
// command line names.
#pragma once

#include <windows.h>

namespace sv {

// Runs the preview inside `parent` (which must not be null) until its child
// window is closed or destroyed; returns the process's exit code.
int RunPreview(HWND parent);

}  // namespace sv
