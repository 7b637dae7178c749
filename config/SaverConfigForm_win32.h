// The settings dialog as the program's main window.
#pragma once

namespace sv {

// Creates the settings dialog as the main window, runs its message loop until
// the dialog has closed, and returns the process's exit code (0).
int RunSettingsDialog();

}  // namespace sv
