// The program entry: parse the command line, run exactly one mode, end.
#include <windows.h>

#include "config/SaverConfigForm_win32.h"
#include "fullscreen/FullScreenForm_win32.h"
#include "init/SavInit.h"
#include "platform/Text_win32.h"
#include "preview/Preview_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  sv::ParseCommandLine(sv::SplitCommandLine(sv::Narrow(GetCommandLineW())),
                       reinterpret_cast<std::uintptr_t>(GetForegroundWindow()));

  int exitCode = 0;
  switch (sv::RunMode) {
    case sv::rmSaver:
      exitCode = sv::RunFullScreenSaver();
      if (sv::PreviousForegroundWindow != 0)
        SetForegroundWindow(reinterpret_cast<HWND>(sv::PreviousForegroundWindow));
      break;
    case sv::rmConfigure:
    case sv::rmNoArguments:
      exitCode = sv::RunSettingsDialog();
      break;
    case sv::rmPreview:
      // Window handles are 32-bit values, sign-extended on 64-bit Windows.
      if (sv::ParentWindow != 0)
        exitCode = sv::RunPreview(reinterpret_cast<HWND>(static_cast<INT_PTR>(sv::ParentWindow)));
      break;
    default:  // rmChangePassword: the system's own password dialog does this job
      break;
  }
  return exitCode;
}
