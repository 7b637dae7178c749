// The preview mode: the slide show in a child window of ParentWindow.
#pragma once

namespace sv {

// Runs the preview inside ParentWindow (which must not be 0) until its child
// window is closed or destroyed; returns the process's exit code.
int RunPreview();

}  // namespace sv
