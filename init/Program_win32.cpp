// The program entry: parse the command line, run exactly one mode, end.
#include <windows.h>

#include "init/SavInit.h"
#include "platform/Text_win32.h"

#ifdef SV_HAVE_CONFIG
#include "config/SaverConfigForm_win32.h"
#endif
#ifdef SV_HAVE_FULLSCREEN
#include "fullscreen/FullScreen_win32.h"
#endif
#ifdef SV_HAVE_PREVIEW
#include "preview/Preview_win32.h"
#endif

namespace {

class TProcessCommandLine : public sv::TArgumentList {
 public:
  TProcessCommandLine()
      : TArgumentList(sv::SplitCommandLine(sv::Narrow(GetCommandLineW())),
                      reinterpret_cast<std::uintptr_t>(GetForegroundWindow())) {}
};

// FIXME: scaffolding until every mode has landed; remove with the last one.
[[maybe_unused]] int MissingMode(const wchar_t* mode) {
  MessageBoxW(nullptr, mode, L"Not built", MB_ICONERROR);
  return 1;
}

}  // namespace

#ifndef SV_HAVE_CONFIG
namespace sv {
int RunSettingsDialog() {
  return MissingMode(L"settings dialog");
}
}  // namespace sv
#endif
#ifndef SV_HAVE_FULLSCREEN
namespace sv {
int RunFullScreenSaver() {
  return MissingMode(L"full-screen saver");
}
}  // namespace sv
#endif
#ifndef SV_HAVE_PREVIEW
namespace sv {
int RunPreview() {
  return MissingMode(L"preview");
}
}  // namespace sv
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TProcessCommandLine commandLine;
  sv::ParseCommandLine(commandLine);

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
      if (sv::ParentWindow != 0) exitCode = sv::RunPreview();
      break;
    default:  // rmChangePassword: the system's own password dialog does this job
      break;
  }
  return exitCode;
}
