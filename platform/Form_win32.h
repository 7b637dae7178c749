// A thin form layer over Win32 windows: a window class per form, creation
// through CreateParams, the form events, and a message loop that ends
// when the main form has closed. An error that escapes an event handler or a
// timer is shown in an error box and the program goes on.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace sv {

// The text of an error box: the message with a full stop added when it ends
// in none, the way the platform's own error boxes read.
std::wstring ErrorBoxText(const std::string& message);
// The error box: the application's title, the error icon, one OK button.
void ShowErrorBox(HWND owner, const std::string& message);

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

class TForm {
 public:
  TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;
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
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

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
