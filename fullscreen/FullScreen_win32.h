// The full-screen saver mode: the form that covers the screen and its message loop.
#pragma once

namespace sv {

// Runs the full-screen saver form until it has closed and returns the
// process's exit code; the caller then gives the foreground back to
// PreviousForegroundWindow. Without a data file the process ends inside with
// exit code 1 before anything is shown.
int RunFullScreenSaver();

}  // namespace sv
