// The full-screen saver mode: the form that covers the screen, its message
// loop and the hand-back of the foreground.
#pragma once

namespace sv {

// Runs the full-screen saver form until it has closed and returns the
// process's exit code. It gives the foreground back to
// PreviousForegroundWindow itself, once, after the form has closed: the
// caller must not do it again. Without a data file the process ends inside
// with exit code 1 before anything is shown.
int RunFullScreenSaver();

}  // namespace sv
