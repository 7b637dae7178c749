#include "config/SaverConfigForm_win32.h"

#include <commctrl.h>

#include <exception>
#include <stdexcept>

#include "platform/Form_win32.h"
#include "platform/Scoped_win32.h"
#include "platform/Text_win32.h"

namespace sv {

namespace {

constexpr wchar_t kFormClass[] = L"TSaverConfigForm";
constexpr wchar_t kTabSheetClass[] = L"TTabSheet";
constexpr wchar_t kBevelClass[] = L"TBevel";
constexpr UINT_PTR kContainerSubclass = 1;
constexpr UINT_PTR kSpinEditSubclass = 2;
// The list below the combo box's edit field: room for its two items.
constexpr int kComboListHeight = 80;

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;

int RadioId(TConfigRadio radio) {
  switch (radio) {
    case crNormalize:
      return ConfigId::rbNormalize;
    case crRandomize:
      return ConfigId::rbRandomize;
    case crSoundOn:
      return ConfigId::rbSoundOn;
    case crSoundOff:
      return ConfigId::rbSoundOff;
  }
  return 0;
}

TConfigRadio PartnerOf(TConfigRadio radio) {
  return static_cast<TConfigRadio>(static_cast<int>(radio) ^ 1);
}

int AuthorEditId(TAuthorEdit edit) {
  switch (edit) {
    case aeUrl:
      return ConfigId::EDUrl;
    case aeCompanyName:
      return ConfigId::EDCompanyName;
    case aeCopyright:
      return ConfigId::EDCopyright;
  }
  return 0;
}

// The author texts are bytes of the system's code page, not UTF-8.
std::wstring FromCodePage(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string ToCodePage(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The system's DPI, which is the primary screen's, where the dialog opens.
// FIXME: a move to a monitor of another DPI (WM_DPICHANGED) keeps this scale.
int ScreenDpi() {
  TScopedWindowDC screen(nullptr);
  int dpi = screen.Get() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
  return dpi > 0 ? dpi : 96;
}

// An etched line along the window's top edge.
LRESULT CALLBACK BevelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT r{};
    GetClientRect(window, &r);
    DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterClasses() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const auto face = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  RegisterWindowClass(kFormClass, TWindowHandler::WindowProc, 0, face, arrow);
  RegisterWindowClass(kTabSheetClass, DefWindowProcW, 0, face, arrow);  // subclassed per window
  RegisterWindowClass(kBevelClass, BevelProc, 0, face, arrow);
}

HWND CreateChild(const wchar_t* cls, const std::wstring& text, DWORD style, DWORD exStyle, int x, int y,
                 int w, int h, HWND parent, int id) {
  HWND child =
      CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | style, x, y, w, h, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (!child)
    throw std::runtime_error("Cannot create a control of the settings dialog. " +
                             SystemErrorText(GetLastError()));
  // Creation order is the keyboard order: each control goes below the ones before it.
  SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return child;
}

}  // namespace

TSaverConfigForm::TSaverConfigForm(int dpi) : FDpi(dpi > 0 ? dpi : ScreenDpi()) {
  RegisterClasses();
  FPageFont.Reset(CreateFontW(-Scale(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH | FF_SWISS, L"Arial"));
  FSmallFont.Reset(CreateFontW(-Scale(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_SWISS, L"Arial"));

  RECT frame{0, 0, Scale(kConfigClientWidth), Scale(kConfigClientHeight)};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  FHandle = CreateBoundWindow(kFormExStyle, kFormClass, Widen(kConfigFormCaption), kFormStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top);
  if (!FHandle)
    throw std::runtime_error("Cannot create the settings dialog. " + SystemErrorText(GetLastError()));
  FErrors.SetOwner(FHandle);
  try {
    for (const TControlLayout& layout : ConfigControls()) CreateControl(layout);
    FitCaptions();
  } catch (...) {
    DestroyWindow(FHandle);
    throw;
  }
  FConfig = std::make_unique<TSaverConfig>(*this, FErrors);
  FConfig->Dispatch(ceFormCreate);
}

TSaverConfigForm::~TSaverConfigForm() {
  if (FHandle) DestroyWindow(FHandle);
}

HWND TSaverConfigForm::Control(int id) const {
  auto found = FControls.find(id);
  return found == FControls.end() ? nullptr : found->second;
}

void TSaverConfigForm::Show() {
  RECT r{};
  GetWindowRect(FHandle, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  SetWindowPos(FHandle, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
  UpdateWindow(FHandle);
  if (HWND first = GetNextDlgTabItem(FHandle, nullptr, FALSE)) SetFocus(first);
}

bool TSaverConfigForm::PreTranslateMessage(MSG& msg) {
  if (!FHandle || (msg.hwnd != FHandle && !IsChild(FHandle, msg.hwnd))) return false;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000)) {
    HWND pages = Control(ConfigId::PageControl1);
    int count = static_cast<int>(FPages.size());
    if (count == 0) return false;
    int current = static_cast<int>(SendMessageW(pages, TCM_GETCURSEL, 0, 0));
    int step = (GetKeyState(VK_SHIFT) & 0x8000) ? count - 1 : 1;
    int next = (current + step) % count;
    SendMessageW(pages, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
    ShowPage(next);
    SetFocus(pages);
    return true;
  }
  return IsDialogMessageW(FHandle, &msg) != FALSE;
}

void TSaverConfigForm::FitCaptions() {
  // The places are those of 96 DPI scaled; a font's widths do not scale with
  // them exactly (and a stand-in for Arial has widths of its own), so a caption
  // can need more than its control's width. Such a control grows to the right.
  TScopedWindowDC screen(nullptr);
  for (const TControlLayout& layout : ConfigControls()) {
    const bool mark = layout.Kind == ckCheckBox || layout.Kind == ckRadioButton;
    if (layout.Caption.empty() || !(mark || layout.Kind == ckLabel || layout.Kind == ckStaticText)) continue;
    HFONT font = static_cast<HFONT>(layout.FontPixels == 11 ? FSmallFont.Get() : FPageFont.Get());
    std::wstring caption = Widen(layout.Caption);
    RECT extent{0, 0, 0, 0};
    {
      TScopedSelection selected(screen.Get(), font);
      DrawTextW(screen.Get(), caption.c_str(), static_cast<int>(caption.size()), &extent,
                DT_CALCRECT | DT_SINGLELINE);
    }
    const int needed = (extent.right - extent.left) + (mark ? Scale(kCheckMarkSpace) : 1);
    const int width = CaptionWidth(layout, needed, FDpi);
    if (width != Scale(layout.Width))
      SetWindowPos(Control(layout.Id), nullptr, 0, 0, width, Scale(layout.Height),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TSaverConfigForm::CreateControl(const TControlLayout& layout) {
  HWND parent = layout.ParentId == ConfigId::kForm ? FHandle : Control(layout.ParentId);
  const std::wstring caption = Widen(layout.Caption);
  const int x = Scale(layout.Left), y = Scale(layout.Top), w = Scale(layout.Width), h = Scale(layout.Height);
  const DWORD shown = layout.Visible ? WS_VISIBLE : 0;
  const DWORD disabled = layout.Enabled ? 0 : WS_DISABLED;
  HWND window = nullptr;

  switch (layout.Kind) {
    case ckPageControl:
      CreatePageControl(layout, parent);
      return;
    case ckSpinEdit:
      CreateSpinEdit(layout, parent);
      return;
    case ckTabSheet: {
      // Over the page control's display area, in the form's coordinates.
      HWND pages = Control(ConfigId::PageControl1);
      RECT area{};
      GetClientRect(pages, &area);
      SendMessageW(pages, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
      MapWindowPoints(pages, FHandle, reinterpret_cast<POINT*>(&area), 2);
      window = CreateChild(kTabSheetClass, caption, shown | disabled | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                           WS_EX_CONTROLPARENT, area.left, area.top, area.right - area.left,
                           area.bottom - area.top, parent, layout.Id);
      SetWindowSubclass(window, ContainerProc, kContainerSubclass, reinterpret_cast<DWORD_PTR>(this));
      FPages.push_back(window);
      break;
    }
    case ckGroupBox:
      window = CreateChild(L"BUTTON", caption, shown | disabled | BS_GROUPBOX | WS_CLIPCHILDREN,
                           WS_EX_CONTROLPARENT, x, y, w, h, parent, layout.Id);
      SetWindowSubclass(window, ContainerProc, kContainerSubclass, reinterpret_cast<DWORD_PTR>(this));
      break;
    case ckLabel:
    case ckStaticText:
      window = CreateChild(L"STATIC", caption, shown | disabled | SS_LEFT, 0, x, y, w, h, parent, layout.Id);
      break;
    case ckComboBox:
      window = CreateChild(L"COMBOBOX", L"",
                           shown | disabled | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, x,
                           y, w, h + Scale(kComboListHeight), parent, layout.Id);
      SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FSmallFont.Get()), FALSE);
      for (std::string_view item : {kImageSizeOriginal, kImageSizeFitToScreen})
        SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
      FitComboHeight(window, h);
      break;
    case ckRadioButton: {
      // The first of each pair opens a group; the selected one is the group's Tab stop.
      const bool first = layout.Id == ConfigId::rbNormalize || layout.Id == ConfigId::rbSoundOn;
      window = CreateChild(L"BUTTON", caption,
                           shown | disabled | BS_RADIOBUTTON | (first ? WS_GROUP | WS_TABSTOP : 0), 0, x, y,
                           w, h, parent, layout.Id);
      if (first) SendMessageW(window, BM_SETCHECK, BST_CHECKED, 0);
      break;
    }
    case ckCheckBox:
      window = CreateChild(L"BUTTON", caption, shown | disabled | BS_CHECKBOX | WS_TABSTOP, 0, x, y, w, h,
                           parent, layout.Id);
      SendMessageW(window, BM_SETCHECK, BST_CHECKED, 0);
      break;
    case ckEdit:
      window = CreateChild(L"EDIT", caption, shown | disabled | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                           x, y, w, h, parent, layout.Id);
      break;
    case ckBevel:
      window = CreateChild(kBevelClass, L"", shown | disabled, 0, x, y, w, h, parent, layout.Id);
      break;
    case ckButton:
      window = CreateChild(L"BUTTON", caption, shown | disabled | WS_TABSTOP | BS_PUSHBUTTON, 0, x, y, w, h,
                           parent, layout.Id);
      break;
  }
  // The combo box has its font already: a new one would undo its fitted height.
  HFONT font = static_cast<HFONT>(layout.FontPixels == 11 ? FSmallFont.Get() : FPageFont.Get());
  if (layout.Kind != ckComboBox) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  FControls[layout.Id] = window;
  if (layout.Kind == ckComboBox) {
    ++FProgrammatic;
    SetImageSizeText(std::string(layout.Caption));
    --FProgrammatic;
  }
}

void TSaverConfigForm::CreatePageControl(const TControlLayout& layout, HWND parent) {
  HWND pages =
      CreateChild(WC_TABCONTROLW, L"", WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, Scale(layout.Left),
                  Scale(layout.Top), Scale(layout.Width), Scale(layout.Height), parent, layout.Id);
  SendMessageW(pages, WM_SETFONT, reinterpret_cast<WPARAM>(FPageFont.Get()), FALSE);
  FControls[layout.Id] = pages;
  int index = 0;
  for (const TControlLayout& sheet : ConfigControls()) {
    if (sheet.Kind != ckTabSheet) continue;
    std::wstring text = Widen(sheet.Caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(pages, TCM_INSERTITEMW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(pages, TCM_SETCURSEL, 0, 0);
  // The pages are siblings below the page control (keyboard order), so the
  // page control must leave its display area to them: it keeps only the tabs
  // and the frame.
  RECT outer{};
  GetClientRect(pages, &outer);
  RECT inner = outer;
  SendMessageW(pages, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inner));
  HRGN frame = CreateRectRgnIndirect(&outer);
  TScopedGdiObject hole(CreateRectRgnIndirect(&inner));
  CombineRgn(frame, frame, static_cast<HRGN>(hole.Get()), RGN_DIFF);
  SetWindowRgn(pages, frame, FALSE);  // the window owns the region from here on
}

void TSaverConfigForm::CreateSpinEdit(const TControlLayout& layout, HWND parent) {
  // One edit of the spin box's full size, and the up and down buttons as its
  // sibling just above it, laid over the right end of its client area; the
  // edit clips them out, so neither paints over the other. The buttons have
  // no range of their own: each press asks the dialog logic for the next text.
  HWND edit = CreateChild(L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | WS_CLIPSIBLINGS,
                          WS_EX_CLIENTEDGE, Scale(layout.Left), Scale(layout.Top), Scale(layout.Width),
                          Scale(layout.Height), parent, layout.Id);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(FSmallFont.Get()), FALSE);
  RECT client{};
  GetClientRect(edit, &client);
  MapWindowPoints(edit, parent, reinterpret_cast<POINT*>(&client), 2);
  const int buttons = Scale(kSpinButtonsWidth);
  HWND updown = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE, client.right - buttons,
                                client.top, buttons, client.bottom - client.top, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(ConfigId::SpIntervalsButtons)),
                                GetModuleHandleW(nullptr), nullptr);
  if (!updown) throw std::runtime_error("Cannot create the spin buttons. " + SystemErrorText(GetLastError()));
  // Directly above the edit; the control also picks a width of its own when created.
  HWND above = GetWindow(edit, GW_HWNDPREV);
  SetWindowPos(updown, above ? above : HWND_TOP, client.right - buttons, client.top, buttons,
               client.bottom - client.top, SWP_NOACTIVATE);
  // A wide range with the position in its middle, never moved: the buttons
  // always report a press and never stop at a limit.
  SendMessageW(updown, UDM_SETRANGE32, static_cast<WPARAM>(-1000000), 1000000);
  SendMessageW(updown, UDM_SETPOS32, 0, 0);
  UDACCEL step{0, 1};
  SendMessageW(updown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
  SendMessageW(edit, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, buttons));
  SetWindowSubclass(edit, SpinEditProc, kSpinEditSubclass, reinterpret_cast<DWORD_PTR>(this));
  FControls[layout.Id] = edit;
  FControls[ConfigId::SpIntervalsButtons] = updown;
  ++FProgrammatic;
  SetSpIntervalsText(std::string(layout.Caption));
  --FProgrammatic;
}

void TSaverConfigForm::FitComboHeight(HWND combo, int height) {
  // A combo box's closed height follows its edit field's; set that so that
  // the closed box is `height` tall.
  // What a platform adds to the requested field height differs (Wine reports
  // a different height than it was given), so step towards the goal by measuring.
  LRESULT field = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  if (field == CB_ERR) return;
  int request = static_cast<int>(field);
  for (int round = 0; round < 4; ++round) {
    RECT r{};
    GetWindowRect(combo, &r);
    int error = height - (r.bottom - r.top);
    if (error == 0 || request + error <= 0) return;
    request += error;
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), request);
  }
}

void TSaverConfigForm::ShowPage(int index) {
  // A control on a page that goes away cannot keep the focus: the page control takes it.
  HWND focus = GetFocus();
  for (std::size_t i = 0; i < FPages.size(); ++i) {
    if (static_cast<int>(i) != index && focus && (focus == FPages[i] || IsChild(FPages[i], focus)))
      SetFocus(Control(ConfigId::PageControl1));
  }
  for (std::size_t i = 0; i < FPages.size(); ++i)
    ShowWindow(FPages[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

std::wstring TSaverConfigForm::WindowText(HWND window) const {
  int n = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  n = GetWindowTextW(window, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return text;
}

// --- the controls' state ------------------------------------------------------

bool TSaverConfigForm::EffectChecked(int k) const {
  return SendMessageW(Control(EffectCheckBoxId(k)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TSaverConfigForm::SetEffectChecked(int k, bool checked) {
  ++FProgrammatic;
  SendMessageW(Control(EffectCheckBoxId(k)), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  --FProgrammatic;
}

std::string TSaverConfigForm::ImageSizeText() const {
  return Narrow(WindowText(Control(ConfigId::ImageSizeComboBox)));
}

void TSaverConfigForm::SetImageSizeText(const std::string& text) {
  HWND combo = Control(ConfigId::ImageSizeComboBox);
  const std::wstring wide = Widen(text);
  // The list's own search ignores case; the selection follows the exact text only.
  int selected = -1;
  int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count && selected < 0; ++i) {
    int n = static_cast<int>(SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
    std::wstring item(static_cast<std::size_t>(n > 0 ? n : 0) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    if (item == wide) selected = i;
  }
  ++FProgrammatic;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SetWindowTextW(combo, wide.c_str());
  --FProgrammatic;
}

std::string TSaverConfigForm::SpIntervalsText() const {
  return Narrow(WindowText(Control(ConfigId::SpIntervals)));
}

void TSaverConfigForm::SetSpIntervalsText(const std::string& text) {
  ++FProgrammatic;
  SetWindowTextW(Control(ConfigId::SpIntervals), Widen(text).c_str());
  --FProgrammatic;
}

bool TSaverConfigForm::RadioChecked(TConfigRadio radio) const {
  return SendMessageW(Control(RadioId(radio)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TSaverConfigForm::CheckRadio(TConfigRadio radio) {
  HWND on = Control(RadioId(radio));
  HWND off = Control(RadioId(PartnerOf(radio)));
  ++FProgrammatic;
  SendMessageW(on, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(off, BM_SETCHECK, BST_UNCHECKED, 0);
  --FProgrammatic;
  SetWindowLongPtrW(on, GWL_STYLE, GetWindowLongPtrW(on, GWL_STYLE) | WS_TABSTOP);
  SetWindowLongPtrW(off, GWL_STYLE, GetWindowLongPtrW(off, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_TABSTOP));
}

std::string TSaverConfigForm::AuthorText(TAuthorEdit edit) const {
  return ToCodePage(WindowText(Control(AuthorEditId(edit))));
}

void TSaverConfigForm::SetAuthorText(TAuthorEdit edit, const std::string& text) {
  ++FProgrammatic;
  SetWindowTextW(Control(AuthorEditId(edit)), FromCodePage(text).c_str());
  --FProgrammatic;
}

bool TSaverConfigForm::ApplyBtnEnabled() const {
  return IsWindowEnabled(Control(ConfigId::ApplyBtn)) != FALSE;
}

void TSaverConfigForm::SetApplyBtnEnabled(bool enabled) {
  HWND apply = Control(ConfigId::ApplyBtn);
  // A disabled button cannot keep the focus; OK is the likely next step.
  if (!enabled && GetFocus() == apply) SetFocus(Control(ConfigId::OKBtn));
  EnableWindow(apply, enabled ? TRUE : FALSE);
}

void TSaverConfigForm::Close() {
  // Posted, so that the handler that asked for it finishes before the window goes.
  if (FHandle) PostMessageW(FHandle, WM_CLOSE, 0, 0);
}

// --- messages -----------------------------------------------------------------

LRESULT TSaverConfigForm::WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The messages of creation come before CreateWindowExW has returned the handle.
  FHandle = window;
  try {
    return HandleMessage(message, wParam, lParam);
  } catch (const std::exception& error) {
    // No error may leave a window procedure; show it like a handler's.
    FErrors.ShowError(error.what());
    return 0;
  }
}

LRESULT TSaverConfigForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (lParam) HandleCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == static_cast<UINT_PTR>(ConfigId::PageControl1) && header->code == TCN_SELCHANGE)
        ShowPage(static_cast<int>(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
      if (header->idFrom == static_cast<UINT_PTR>(ConfigId::SpIntervalsButtons) &&
          header->code == UDN_DELTAPOS) {
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (FConfig && change->iDelta != 0) FConfig->SpIntervalsStep(change->iDelta > 0 ? 1 : -1);
        return TRUE;  // the buttons' own position stays where it is
      }
      return 0;
    }
    case DM_GETDEFID: {
      // Enter presses the focused button, as it does a dialog's.
      HWND focus = GetFocus();
      for (int id : {ConfigId::OKBtn, ConfigId::CancelBtn, ConfigId::ApplyBtn})
        if (focus && focus == Control(id)) return MAKELRESULT(id, DC_HASDEFID);
      return 0;
    }
    case WM_ACTIVATE:
      // Keep the focused control across deactivation, as a dialog does.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(FHandle, focus)) FFocusBeforeDeactivation = focus;
      } else if (FFocusBeforeDeactivation && IsWindow(FFocusBeforeDeactivation) &&
                 IsWindowEnabled(FFocusBeforeDeactivation)) {
        SetFocus(FFocusBeforeDeactivation);
        return 0;
      }
      break;
    case WM_CLOSE:  // FormClose: the form is destroyed once closed
      DestroyWindow(FHandle);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      HWND window = FHandle;
      FHandle = nullptr;
      FControls.clear();
      FPages.clear();
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      break;
  }
  return DefWindowProcW(FHandle, message, wParam, lParam);
}

void TSaverConfigForm::HandleCommand(int id, int code) {
  if (!FConfig) return;
  switch (id) {
    case ConfigId::OKBtn:
      if (code == BN_CLICKED) FConfig->Dispatch(ceOKBtnClick);
      return;
    case ConfigId::CancelBtn:
      if (code == BN_CLICKED) FConfig->Dispatch(ceCancelBtnClick);
      return;
    case ConfigId::ApplyBtn:
      if (code == BN_CLICKED) FConfig->Dispatch(ceApplyBtnClick);
      return;
    case ConfigId::SpIntervals:
      if (code == EN_CHANGE && FProgrammatic == 0) FConfig->Dispatch(ceSpIntervalsChange);
      return;
    case ConfigId::ImageSizeComboBox:
      if ((code == CBN_EDITCHANGE || code == CBN_SELCHANGE) && FProgrammatic == 0)
        FConfig->Dispatch(ceImageSizeComboBoxChange);
      return;
    case ConfigId::rbNormalize:
    case ConfigId::rbRandomize:
    case ConfigId::rbSoundOn:
    case ConfigId::rbSoundOff: {
      if (code != BN_CLICKED || FProgrammatic != 0) return;
      const TConfigRadio radio = id == ConfigId::rbNormalize   ? crNormalize
                                 : id == ConfigId::rbRandomize ? crRandomize
                                 : id == ConfigId::rbSoundOn   ? crSoundOn
                                                               : crSoundOff;
      // A click on the selected button changes nothing.
      if (RadioChecked(radio)) return;
      CheckRadio(radio);
      FConfig->Dispatch(ceImageSizeComboBoxChange);
      return;
    }
    default:
      break;
  }
  const int k = EffectIndexOfId(id);
  if (k >= 0 && code == BN_CLICKED && FProgrammatic == 0) {
    // The hidden boxes must stay as loaded, whatever reaches them.
    HWND box = Control(id);
    if (!IsWindowVisible(box) || !IsWindowEnabled(box)) return;
    SetEffectChecked(k, !EffectChecked(k));
    FConfig->Dispatch(ceImageSizeComboBoxChange);
  }
}

LRESULT CALLBACK TSaverConfigForm::ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                 UINT_PTR, DWORD_PTR refData) {
  auto* form = reinterpret_cast<TSaverConfigForm*>(refData);
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
      // Notifications of the controls inside pages and groups belong to the form.
      if (form->FHandle) return SendMessageW(form->FHandle, message, wParam, lParam);
      return 0;
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(window, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, ContainerProc, kContainerSubclass);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK TSaverConfigForm::SpinEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                UINT_PTR, DWORD_PTR refData) {
  auto* form = reinterpret_cast<TSaverConfigForm*>(refData);
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_UP || wParam == VK_DOWN) {
        if (form->FConfig) form->FConfig->SpIntervalsStep(wParam == VK_UP ? 1 : -1);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, SpinEditProc, kSpinEditSubclass);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// --- the run mode -------------------------------------------------------------

int RunSettingsDialog() {
  std::unique_ptr<TSaverConfigForm> form;
  try {
    form = std::make_unique<TSaverConfigForm>();
  } catch (const std::exception& error) {
    TMessageBoxErrorReporter().ShowError(error.what());
    return 1;
  }
  form->Show();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (form->PreTranslateMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace sv
