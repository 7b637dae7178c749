#include "platform/Form_win32.h"

#include <exception>
#include <stdexcept>

#include "platform/Text_win32.h"

namespace sv {

namespace {

TForm* MainForm = nullptr;
// The form whose window is being created: WM_NCCREATE and the messages before
// it arrive before GWLP_USERDATA has been set.
thread_local TForm* FormBeingCreated = nullptr;

std::wstring ApplicationTitle() {
  wchar_t path[MAX_PATH] = L"";
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name.empty() ? std::wstring(L"Error") : name;
}

// Runs an event handler; an error escaping it is shown and ends the handling
// of that one message only. False when it failed.
template <typename TFunction>
bool Guarded(HWND owner, TFunction&& function) noexcept {
  try {
    function();
    return true;
  } catch (const std::exception& error) {
    ShowErrorBox(owner, error.what());
  } catch (...) {
    ShowErrorBox(owner, "Unknown error");
  }
  return false;
}

}  // namespace

std::wstring ErrorBoxText(const std::string& message) {
  std::wstring text = Widen(message);
  if (!text.empty() && text.back() > L'.') text += L'.';
  return text;
}

void ShowErrorBox(HWND owner, const std::string& message) {
  // Top-most, as the full-screen form is: otherwise the box could sit behind it.
  MessageBoxW(owner, ErrorBoxText(message).c_str(), ApplicationTitle().c_str(),
              MB_OK | MB_ICONERROR | MB_TOPMOST);
}

TForm::~TForm() {
  if (FHandle) {
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
  if (MainForm == this) MainForm = nullptr;
}

void TForm::CreateParams(TCreateParams& params) {
  params.Style = WS_POPUP | WS_CLIPCHILDREN;
  params.Width = FWidth;
  params.Height = FHeight;
}

void TForm::Create() {
  TCreateParams params;
  params.X = FLeft;
  params.Y = FTop;
  CreateParams(params);
  FLeft = params.X;
  FTop = params.Y;
  FWidth = params.Width;
  FHeight = params.Height;

  HINSTANCE instance = GetModuleHandleW(nullptr);
  // One class per form type: the form's own class style and background.
  std::wstring className = L"SlidesaverForm" + std::to_wstring(params.ClassStyle) + L"_" +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(params.Background));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(instance, className.c_str(), &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.style = params.ClassStyle;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = params.Background;
    wc.lpszClassName = className.c_str();
    RegisterClassExW(&wc);
  }
  FormBeingCreated = this;
  HWND handle =
      CreateWindowExW(params.ExStyle, className.c_str(), params.Caption.c_str(), params.Style & ~WS_VISIBLE,
                      params.X, params.Y, params.Width, params.Height, nullptr, nullptr, instance, nullptr);
  FormBeingCreated = nullptr;
  if (!handle) throw std::runtime_error(SystemErrorText(GetLastError()));
  FHandle = handle;
  if (!MainForm) MainForm = this;
  Guarded(FHandle, [&] { FormCreate(); });
}

void TForm::Show() {
  if (!FHandle) return;
  ShowWindow(FHandle, SW_SHOWNORMAL);
  Guarded(FHandle, [&] { FormShow(); });
}

void TForm::Hide() {
  if (FHandle) ShowWindow(FHandle, SW_HIDE);
}

void TForm::Close() {
  TFormCloseAction action = fcaHide;
  Guarded(FHandle, [&] { FormClose(action); });
  if (action == fcaNone) return;
  if (MainForm == this) {
    PostQuitMessage(0);
  } else {
    Hide();
  }
}

void TForm::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  if (FHandle) SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm::Width() const {
  return FWidth;
}
int TForm::Height() const {
  return FHeight;
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form && FormBeingCreated) {
    form = FormBeingCreated;
    form->FHandle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  return form->Dispatch(message, wParam, lParam);
}

LRESULT TForm::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  bool handled = false;
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    BeginPaint(FHandle, &paint);
    RECT clip = paint.rcPaint;
    Guarded(FHandle, [&] { FormPaint(clip); });
    EndPaint(FHandle, &paint);
    return 0;
  }
  bool ok = Guarded(FHandle, [&] {
    if (MessageHandler(message, wParam, lParam, result)) {
      handled = true;
      return;
    }
    switch (message) {
      case WM_CLOSE:
        handled = true;
        Close();
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDBLCLK:
      case WM_XBUTTONDBLCLK:
        FormMouseDown();
        break;
      case WM_MOUSEMOVE:
        FormMouseMove();
        break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
      case WM_XBUTTONUP:
        FormMouseUp();
        break;
      default:
        break;
    }
  });
  // A failed handler leaves the message without the default handling too.
  if (!ok) return 0;
  if (handled) return result;
  return DefWindowProcW(FHandle, message, wParam, lParam);
}

namespace {

int MessageLoop(HANDLE wake, DWORD wakeMs, const std::function<bool()>& stillWanted) {
  MSG message{};
  const DWORD count = wake ? 1 : 0;
  for (;;) {
    if (stillWanted && !stillWanted()) return 0;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
      if (MainForm && MainForm->IsDialogKey(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjectsEx(count, wake ? &wake : nullptr, wakeMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

}  // namespace

int RunMessageLoop(DWORD wakeMs, const std::function<bool()>& stillWanted) {
  return MessageLoop(nullptr, wakeMs, stillWanted);
}

int RunDrawingMessageLoop(HANDLE framesDrawn) {
  // Without an event (none could be made) the timed wake stands in.
  return framesDrawn ? MessageLoop(framesDrawn, INFINITE, {})
                     : MessageLoop(nullptr, kDrawingThreadWakeMs, {});
}

}  // namespace sv
