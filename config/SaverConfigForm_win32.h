// The settings dialog as a Win32 window over the portable dialog logic.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/SaverConfig.h"
#include "config/SaverConfigLayout.h"
#include "platform/Form_win32.h"
#include "platform/Scoped_win32.h"

namespace sv {

// Creates the settings dialog as the main window, runs its message loop until
// the dialog has closed, and returns the process's exit code (0).
int RunSettingsDialog();

// The dialog's window and controls. Every control of the control table is a
// child window whose id is its ConfigId; the pages lie over the page
// control's display area as the page control's next siblings, so that the
// dialog manager's Tab order runs: page control, the shown page's controls,
// OK, Cancel, Apply.
class TSaverConfigForm : public ISaverConfigControls, private TWindowHandler {
 public:
  // Creates the window, hidden, with every control scaled from 96 DPI to
  // `dpi` (0: the screen's), then runs FormCreate. Throws std::runtime_error
  // when a window cannot be created.
  explicit TSaverConfigForm(int dpi = 0);
  ~TSaverConfigForm() override;
  TSaverConfigForm(const TSaverConfigForm&) = delete;
  TSaverConfigForm& operator=(const TSaverConfigForm&) = delete;

  // Centres the form on the screen, shows it and focuses the first control.
  void Show();
  HWND Handle() const { return FHandle; }
  HWND Control(int id) const;
  int Dpi() const { return FDpi; }
  bool Closed() const { return FHandle == nullptr; }
  // Handles the keys that the dialog manager leaves to the form (Ctrl+Tab
  // switches pages) and then the dialog manager's own; true when `msg` was used.
  bool PreTranslateMessage(MSG& msg);

  bool EffectChecked(int k) const override;
  void SetEffectChecked(int k, bool checked) override;
  std::string ImageSizeText() const override;
  void SetImageSizeText(const std::string& text) override;
  std::string SpIntervalsText() const override;
  void SetSpIntervalsText(const std::string& text) override;
  bool RadioChecked(TConfigRadio radio) const override;
  void CheckRadio(TConfigRadio radio) override;
  std::string AuthorText(TAuthorEdit edit) const override;
  void SetAuthorText(TAuthorEdit edit, const std::string& text) override;
  bool ApplyBtnEnabled() const override;
  void SetApplyBtnEnabled(bool enabled) override;
  void Close() override;

 private:
  LRESULT WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  static LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR subclassId, DWORD_PTR refData);
  static LRESULT CALLBACK SpinEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR subclassId, DWORD_PTR refData);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void HandleCommand(int id, int code);
  void CreateControl(const TControlLayout& layout);
  // Widens each check box, radio button and text whose caption needs more
  // than its place gives at this DPI.
  void FitCaptions();
  void CreatePageControl(const TControlLayout& layout, HWND parent);
  void CreateSpinEdit(const TControlLayout& layout, HWND parent);
  void FitComboHeight(HWND combo, int height);
  void ShowPage(int index);
  int Scale(int pixels) const { return MulDiv(pixels, FDpi, 96); }
  std::wstring WindowText(HWND window) const;

  int FDpi = 96;
  HWND FHandle = nullptr;
  HWND FFocusBeforeDeactivation = nullptr;
  TScopedGdiObject FPageFont;
  TScopedGdiObject FSmallFont;
  std::map<int, HWND> FControls;
  std::vector<HWND> FPages;
  // Above 0 while the form itself changes a control: the notifications that
  // those changes cause are not the user's, and the dialog logic raises its
  // own events for them.
  int FProgrammatic = 0;
  TMessageBoxErrorReporter FErrors;
  std::unique_ptr<TSaverConfig> FConfig;
};

}  // namespace sv
