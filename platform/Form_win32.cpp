/*
 * Ties windows to C++ objects, routes their messages and runs the loop that fetches them.
 * TForm::Create makes the window through CreateBoundWindow; from then on WindowProc finds the
 * object in the window's user data and calls WindowMessage, which picks the event handler.
 * Handlers run under Guarded, so an error ends in a message box and not in the loop. A form
 * created while there is no main form becomes it, and closing that form posts the quit message
 * that ends the loop.
 */
#include "platform/Form_win32.h"

#include <exception>
#include <stdexcept>

#include "platform/Text_win32.h"

namespace sv {

namespace {

// Set by Create and cleared by the form's destructor, so the message loop does not call a form
// that is gone.
TForm* MainForm = nullptr;
// The handler whose window is being created: WM_NCCREATE and the messages
// before it arrive before CreateWindowExW has returned the window.
thread_local TWindowHandler* HandlerBeingCreated = nullptr;

// "C:\Savers\Beach.scr" gives "Beach". A dot in first place is kept, as cutting there would leave
// nothing.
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
  // Handlers are called from window procedures, and a C++ exception must not unwind through the
  // system's frames in between.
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
  // Compares character codes: letters and digits lie above the full stop and get one, so "Disk
  // full" becomes "Disk full.", while text that ends in '.', '!' or ')' stays as it is.
  if (!text.empty() && text.back() > L'.') text += L'.';
  return text;
}

void ShowErrorBox(HWND owner, const std::string& message) {
  // Top-most, as the full-screen form is: otherwise the box could sit behind it.
  MessageBoxW(owner, ErrorBoxText(message).c_str(), ApplicationTitle().c_str(),
              MB_OK | MB_ICONERROR | MB_TOPMOST);
}

void TMessageBoxErrorReporter::ShowError(const std::string& message) {
  // The owner may have been destroyed since it was stored; the box then appears without one.
  ShowErrorBox(FOwner && IsWindow(FOwner) ? FOwner : nullptr, message);
}

void RegisterWindowClass(const std::wstring& name, WNDPROC procedure, UINT style, HBRUSH background,
                         HCURSOR cursor) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A class that is already registered is kept, so calling this again for the same name is
  // harmless.
  if (GetClassInfoExW(instance, name.c_str(), &wc)) return;
  wc = WNDCLASSEXW{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.lpszClassName = name.c_str();
  RegisterClassExW(&wc);
}

HWND TWindowHandler::CreateBoundWindow(DWORD exStyle, const std::wstring& className,
                                       const std::wstring& caption, DWORD style, int x, int y, int width,
                                       int height) {
  HandlerBeingCreated = this;
  HWND window = CreateWindowExW(exStyle, className.c_str(), caption.c_str(), style, x, y, width, height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // WindowProc has normally taken the pointer by now. If creation failed before any message came,
  // the next window on this thread would otherwise be bound to this handler.
  HandlerBeingCreated = nullptr;
  return window;
}

void TWindowHandler::UnbindWindow(HWND window) {
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
}

LRESULT CALLBACK TWindowHandler::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* handler = reinterpret_cast<TWindowHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!handler && HandlerBeingCreated) {
    handler = HandlerBeingCreated;
    // Cleared before the handler runs: a window it creates while handling this message must not be
    // bound to it as well.
    HandlerBeingCreated = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handler));
  }
  if (!handler) return DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = handler->WindowMessage(window, message, wParam, lParam);
  // WM_NCDESTROY is the last message a window gets, so the binding goes here, after the handler
  // has seen it.
  if (message == WM_NCDESTROY) UnbindWindow(window);
  return result;
}

TForm::~TForm() {
  if (FHandle) {
    // Unbound first because DestroyWindow sends messages at once, and by now the derived part of
    // the form is already destroyed. They get the default handling instead.
    UnbindWindow(FHandle);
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
  // CreateParams may have changed the position and sets the size, so the fields take over what the
  // window is really created with.
  FLeft = params.X;
  FTop = params.Y;
  FWidth = params.Width;
  FHeight = params.Height;

  // One class per form type: the form's own class style and background.
  std::wstring className = L"SlidesaverForm" + std::to_wstring(params.ClassStyle) + L"_" +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(params.Background));
  RegisterWindowClass(className, WindowProc, params.ClassStyle, params.Background,
                      LoadCursorW(nullptr, IDC_ARROW));
  // WS_VISIBLE is masked out so that FormCreate runs before the window can be seen; Show makes it
  // visible.
  HWND handle = CreateBoundWindow(params.ExStyle, className, params.Caption, params.Style & ~WS_VISIBLE,
                                  params.X, params.Y, params.Width, params.Height);
  if (!handle) throw std::runtime_error(SystemErrorText(GetLastError()));
  FHandle = handle;
  if (!MainForm) MainForm = this;
  // Unlike a failed window creation, which throws to the caller, an error in FormCreate is only
  // shown: the form keeps its window.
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
  // FormClose may change this to fcaNone to keep the form open. If it fails before choosing, the
  // form closes as usual.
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
  // Without a window the bounds are only stored, and Create uses them later.
  if (FHandle) SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm::Width() const {
  return FWidth;
}
int TForm::Height() const {
  return FHeight;
}

LRESULT TForm::WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The messages of creation come before CreateWindowExW has returned the handle.
  FHandle = window;
  LRESULT result = 0;
  bool handled = false;
  // Painting bypasses MessageHandler. BeginPaint and EndPaint stay outside the guard so that they
  // pair up even when FormPaint fails; an area that is never validated would bring WM_PAINT again
  // and again.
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
        // Marked as handled because the default for WM_CLOSE destroys the window, even when
        // FormClose has chosen to keep it.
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
        // The mouse events leave handled false, so the default handling still follows the form's
        // own.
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
    // Asked once per wake, before the queue is emptied, so wakeMs bounds how long an idle loop
    // takes to notice that it is no longer wanted.
    if (stillWanted && !stillWanted()) return 0;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
      // A key the main form uses for itself is neither translated nor dispatched.
      if (MainForm && MainForm->IsDialogKey(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // MWMO_INPUTAVAILABLE also returns for input that is already queued but was seen by an earlier
    // peek; without it the loop could sleep on a waiting message. A signalled event or a timeout
    // just starts the next round.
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
