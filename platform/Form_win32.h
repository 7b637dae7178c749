// A thin form layer over Win32 windows: window classes and the windows that
// belong to a C++ object, a form with creation through CreateParams and the
// form events, and a message loop that ends when the main form has closed. An
// error that escapes an event handler or a timer is shown in an error box and
// the program goes on.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/ErrorReporter.h"

namespace sv {

// The text of an error box: the message with a full stop added when it ends
// in none, the way the platform's own error boxes read.
std::wstring ErrorBoxText(const std::string& message);
// The error box: the application's title, the error icon, one OK button.
void ShowErrorBox(HWND owner, const std::string& message);

// Errors in the error box, owned by a window while that window exists, so
// that the box stays in front of it.
class TMessageBoxErrorReporter : public IErrorReporter {
 public:
  void SetOwner(HWND owner) { FOwner = owner; }
  void ShowError(const std::string& message) override;

 private:
  HWND FOwner = nullptr;
};

// Registers the window class `name` of the program's module unless a class of
// that name is registered already (classes stay until the process ends, so
// the first registration of a name holds). `cursor` may be null: the window
// leaves the cursor as it is.
void RegisterWindowClass(const std::wstring& name, WNDPROC procedure, UINT style, HBRUSH background,
                         HCURSOR cursor);

// An object that a window's messages go to. The window is made by
// CreateBoundWindow, of a class registered with TWindowHandler::WindowProc;
// from the first message that the window gets, before CreateWindowExW returns,
// until its WM_NCDESTROY or UnbindWindow, WindowMessage gets every message.
class TWindowHandler {
 public:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  TWindowHandler() = default;
  TWindowHandler(const TWindowHandler&) = delete;
  TWindowHandler& operator=(const TWindowHandler&) = delete;
  ~TWindowHandler() = default;

  // A top-level window without a menu; null when it cannot be created
  // (GetLastError tells why).
  HWND CreateBoundWindow(DWORD exStyle, const std::wstring& className, const std::wstring& caption,
                         DWORD style, int x, int y, int width, int height);
  // No message of `window` reaches its handler from here on: for a handler
  // that goes before its window.
  static void UnbindWindow(HWND window);

 private:
  // No error may leave it: it runs inside a window procedure.
  virtual LRESULT WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

enum TFormCloseAction { fcaNone, fcaHide, fcaFree };

struct TCreateParams {
  std::wstring Caption;
  DWORD Style = WS_POPUP;
  DWORD ExStyle = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  UINT ClassStyle = CS_DBLCLKS;
  HBRUSH Background = nullptr;
};

class TForm : private TWindowHandler {
 public:
  TForm() = default;
  virtual ~TForm();

  // Creates the window, hidden, through CreateParams, then runs FormCreate.
  // The first form created becomes the application's main form.
  void Create();
  HWND Handle() const { return FHandle; }
  // Makes the window visible, then runs FormShow.
  void Show();
  void Hide();
  // Runs FormClose; unless the action is fcaNone, a main form ends the message
  // loop once the messages already waiting have been handled.
  void Close();
  void SetBounds(int left, int top, int width, int height);
  int Width() const;
  int Height() const;

  // Keys the form takes for itself before they are dispatched (focus
  // movement); true when `message` must not reach the window procedure.
  virtual bool IsDialogKey(const MSG& message) {
    (void)message;
    return false;
  }

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormPaint(const RECT& clip) { (void)clip; }
  virtual void FormClose(TFormCloseAction& action) { (void)action; }
  virtual void FormMouseDown() {}
  virtual void FormMouseMove() {}
  virtual void FormMouseUp() {}
  // Messages the form handles itself; true when handled, with `result`.
  virtual bool MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    (void)message, (void)wParam, (void)lParam, (void)result;
    return false;
  }

 private:
  LRESULT WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  HWND FHandle = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
};

// The message loop of the thread until the main form has closed (WM_QUIT);
// returns the quit message's exit code. Besides messages, the loop wakes every
// wakeMs milliseconds: what another thread draws on a window reaches the
// screen only when the window's own thread passes through its message wait
// (Wine's window surfaces are flushed there), so a form that hosts a drawing
// thread asks for a short wake.
// With `stillWanted`, the loop also ends, with 0, at the first wake at which
// it returns false: for windows that can vanish without a message to their
// thread.
int RunMessageLoop(DWORD wakeMs = INFINITE, const std::function<bool()>& stillWanted = {});
// The wake for a window that a drawing thread draws on: a frame reaches the
// screen at most this many milliseconds after it was drawn.
inline constexpr DWORD kDrawingThreadWakeMs = 10;
// The same loop for a window whose drawing thread sets `framesDrawn` (an
// auto-reset event) after each copy: the loop passes through its message wait
// once per copy and otherwise sleeps until a message comes, so a window that
// holds a picture costs no wakes at all.
int RunDrawingMessageLoop(HANDLE framesDrawn);

}  // namespace sv
