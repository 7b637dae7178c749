// configdriver: works the settings dialog from inside Wine for the test
// scripts. Each command prints its results on standard output, one JSON
// object or key=value line per line, and ends within its timeout.
//
//   wait TIMEOUT_MS                  wait for the dialog; hwnd= pid=
//   dump HWND                        the dialog and every control below it (JSON)
//   layout DPI                       create the dialog in this process at DPI and dump
//                                    it, fonts and page captions included (JSON)
//   click HWND ID                    post BM_CLICK to control ID
//   settext HWND ID TEXT             WM_SETTEXT to control ID (a combo box's edit field)
//   select HWND ID INDEX             select a combo box item as the user does
//   key HWND ID VK                   post a key press to control ID
//   updown HWND DELTA                press the spin buttons' upper (1) or lower (-1) half
//   tab-order HWND                   the dialog manager's Tab order from the first control
//   focus HWND                       id= of the control that has the keyboard focus
//   msgbox PID TIMEOUT_MS            wait for a message box of process PID; print
//                                    caption= and text=, then press its OK button
//   no-msgbox PID                    found=0 if process PID shows no message box
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "config/SaverConfigForm_win32.h"
#include "config/SaverConfigLayout.h"

namespace {

// Limits each single message to a window that may hang, not a whole command: a dump sends several
// messages per control.
constexpr DWORD kSendTimeoutMs = 5000;

// The first call only measures, the second converts. The length is passed explicitly, so no
// terminator is counted; an empty text returns early because the API treats a length of 0 as an
// error.
std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// With length -1 the count includes the terminator, hence n - 1 characters; the second call writes
// that terminator over the string's own. Failed conversion (n = 0) and empty text (n = 1) both
// give an empty string.
std::wstring Wide(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (char c : Utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed and be
      // escaped as a control character. Bytes from 0x80 up pass through unchanged.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\u%04x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Base 0 accepts the decimal form that this program prints as well as hexadecimal with 0x.
HWND ParseHwnd(const wchar_t* text) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(wcstoll(text, nullptr, 0)));
}

// WM_GETTEXT through the window's own procedure, so that edits and combo
// boxes of another process report what they show.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length))
    return {};
  // The size passed with WM_GETTEXT counts the terminator, so the buffer is one longer than the
  // text. The string is then cut to what really arrived, which is nothing if the second message
  // fails.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      kSendTimeoutMs, &got);
  text.resize(got);
  return text;
}

// Returns 0 when the message fails or times out, so callers cannot tell that from a genuine result
// of 0.
LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
  return static_cast<LRESULT>(result);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return name;
}

struct TFindId {
  int Id;
  HWND Found;
};

// Returning FALSE ends the enumeration, so the first window with the ID wins if several share it.
BOOL CALLBACK MatchId(HWND window, LPARAM data) {
  auto* find = reinterpret_cast<TFindId*>(data);
  if (GetDlgCtrlID(window) == find->Id) {
    find->Found = window;
    return FALSE;
  }
  return TRUE;
}

// Control ID anywhere below the dialog (EnumChildWindows visits every descendant).
HWND FindControl(HWND form, int id) {
  TFindId find{id, nullptr};
  EnumChildWindows(form, MatchId, reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

// Prints one JSON object on a line of its own for the window, then calls itself for the children,
// so a parent's line precedes those of its descendants. Depth 0 is the dialog. With `inProcess` it
// adds what can be read only from inside the process that owns the window.
void DumpWindow(HWND window, bool inProcess, int depth) {
  // GA_PARENT gives the true parent, where GetParent could return the owner of a top-level window.
  HWND parent = GetAncestor(window, GA_PARENT);
  RECT r{};
  GetWindowRect(window, &r);
  POINT origin{r.left, r.top};
  // Controls are placed relative to their parent's client area; the dialog itself keeps screen
  // coordinates.
  if (depth > 0) ScreenToClient(parent, &origin);
  const std::wstring cls = ClassOf(window);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  // Control IDs have a meaning only for child windows, so the dialog gets id 0 and its direct
  // children parent_id 0.
  std::printf("{\"hwnd\": %lld, \"id\": %d, \"parent_id\": %d, \"depth\": %d, \"class\": %s, \"text\": %s, ",
              static_cast<long long>(reinterpret_cast<intptr_t>(window)),
              depth > 0 ? GetDlgCtrlID(window) : 0, depth > 1 ? GetDlgCtrlID(parent) : 0, depth,
              Json(cls).c_str(), Json(TextOf(window)).c_str());
  std::printf("\"x\": %ld, \"y\": %ld, \"w\": %ld, \"h\": %ld, \"style\": %lu, \"exstyle\": %lu, ", origin.x,
              origin.y, r.right - r.left, r.bottom - r.top, static_cast<unsigned long>(style),
              static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)));
  std::printf("\"visible\": %d, \"enabled\": %d", (style & WS_VISIBLE) ? 1 : 0,
              (style & WS_DISABLED) ? 0 : 1);
  if (_wcsicmp(cls.c_str(), L"Button") == 0)
    std::printf(", \"check\": %d", static_cast<int>(Send(window, BM_GETCHECK)));
  if (_wcsicmp(cls.c_str(), L"ComboBox") == 0) {
    int count = static_cast<int>(Send(window, CB_GETCOUNT));
    std::printf(", \"cursel\": %d, \"items\": [", static_cast<int>(Send(window, CB_GETCURSEL)));
    for (int i = 0; i < count; ++i) {
      // An error comes back as -1, which is clamped to an empty item below instead of becoming a
      // huge buffer size.
      int n = static_cast<int>(Send(window, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)));
      std::wstring item(static_cast<std::size_t>(n > 0 ? n : 0) + 1, L'\0');
      Send(window, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
      item.resize(static_cast<std::size_t>(n > 0 ? n : 0));
      std::printf("%s%s", i ? ", " : "", Json(item).c_str());
    }
    std::printf("]");
  }
  // This message carries no pointer, so it works across processes, unlike the one that fetches the
  // tab captions further down.
  if (cls == WC_TABCONTROLW) std::printf(", \"cursel\": %d", static_cast<int>(Send(window, TCM_GETCURSEL)));
  if (depth == 0) {
    RECT client{};
    GetClientRect(window, &client);
    POINT corner{0, 0};
    // Together with the window's position this tells how far the frame and title bar push the
    // client area in.
    ClientToScreen(window, &corner);
    std::printf(", \"client_w\": %ld, \"client_h\": %ld, \"client_x\": %ld, \"client_y\": %ld", client.right,
                client.bottom, corner.x, corner.y);
    std::printf(", \"screen_w\": %d, \"screen_h\": %d", GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN));
  }
  // Font handles are valid only in the process that made them, and the system does not carry the
  // structure behind TCM_GETITEMW over to another process.
  if (inProcess) {
    if (auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0))) {
      LOGFONTW lf{};
      GetObjectW(font, sizeof(lf), &lf);
      std::printf(", \"font\": %s, \"font_height\": %ld", Json(lf.lfFaceName).c_str(), lf.lfHeight);
      // The caption's width on one line in the control's own font.
      const std::wstring text = TextOf(window);
      if (!text.empty()) {
        HDC dc = GetDC(window);
        HGDIOBJ previous = SelectObject(dc, font);
        RECT extent{0, 0, 0, 0};
        // DT_CALCRECT measures without drawing. An ampersand that marks an access key is not
        // counted, because prefixes are still processed.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE);
        // The old font goes back before the device context is released, so the control's font does
        // not stay selected in it.
        SelectObject(dc, previous);
        ReleaseDC(window, dc);
        std::printf(", \"text_w\": %ld", extent.right - extent.left);
      }
    }
    if (cls == WC_TABCONTROLW) {
      int count = static_cast<int>(SendMessageW(window, TCM_GETITEMCOUNT, 0, 0));
      std::printf(", \"tabs\": [");
      for (int i = 0; i < count; ++i) {
        wchar_t text[128] = L"";
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(window, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        std::printf("%s%s", i ? ", " : "", Json(text).c_str());
      }
      std::printf("]");
    }
  }
  std::printf("}\n");
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    DumpWindow(child, inProcess, depth + 1);
}

// Asks the dialog manager for the next control until it comes round to the first: with A, B and C
// the answer after C is A, which ends the loop. The limit of 100 stops a cycle that never returns
// to its start.
void PrintTabOrder(HWND form) {
  std::vector<HWND> order;
  HWND first = GetNextDlgTabItem(form, nullptr, FALSE);
  for (HWND at = first; at && order.size() < 100;) {
    order.push_back(at);
    at = GetNextDlgTabItem(form, at, FALSE);
    if (at == first) break;
  }
  std::printf("{\"tab_order\": [");
  for (std::size_t i = 0; i < order.size(); ++i) std::printf("%s%d", i ? ", " : "", GetDlgCtrlID(order[i]));
  std::printf("]}\n");
}

struct TFindForm {
  HWND Found = nullptr;
};

BOOL CALLBACK MatchForm(HWND window, LPARAM data) {
  // The class is compared first, so the text message, which may wait for a hung window, goes only
  // to windows of the right class.
  if (ClassOf(window) == L"TSaverConfigForm" && TextOf(window) == L"Screen Saver Settings") {
    reinterpret_cast<TFindForm*>(data)->Found = window;
    return FALSE;
  }
  return TRUE;
}

struct TFindBox {
  DWORD Pid;
  HWND Found = nullptr;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM data) {
  auto* find = reinterpret_cast<TFindBox*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // #32770 is the system's own class for dialog boxes, message boxes included. The process and
  // visibility tests keep out boxes of other programs and hidden ones.
  if (pid == find->Pid && ClassOf(window) == L"#32770" && IsWindowVisible(window)) {
    find->Found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindBox(DWORD pid) {
  TFindBox find{pid};
  EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

// Exit code 2 means a command could not be carried out; 1 is left for a wait that ran out, so a
// script can tell the two apart.
int Fail(const char* what) {
  std::printf("error=%s\n", what);
  return 2;
}

// Picks the command by name and number of arguments. One with too few arguments matches no branch
// and ends in the usage error at the bottom.
int Run(int argc, wchar_t** argv) {
  if (argc < 2) return Fail("usage");
  const std::wstring command = argv[1];

  if (command == L"wait" && argc >= 3) {
    DWORD deadline = GetTickCount() + static_cast<DWORD>(_wtoi(argv[2]));
    for (;;) {
      TFindForm find;
      EnumWindows(MatchForm, reinterpret_cast<LPARAM>(&find));
      if (find.Found && IsWindowVisible(find.Found)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(find.Found, &pid);
        std::printf("hwnd=%lld pid=%lu\n", static_cast<long long>(reinterpret_cast<intptr_t>(find.Found)),
                    pid);
        return 0;
      }
      // The signed difference stays right when the tick count wraps: with a deadline of 0x10 and a
      // count of 0xFFFFFFF0 it is -32, so the wait goes on. The search comes before this test, so
      // even a timeout of 0 looks once.
      if (static_cast<LONG>(GetTickCount() - deadline) >= 0) break;
      Sleep(50);
    }
    std::printf("hwnd=0\n");
    return 1;
  }
  if (command == L"dump" && argc >= 3) {
    DumpWindow(ParseHwnd(argv[2]), false, 0);
    return 0;
  }
  if (command == L"layout" && argc >= 3) {
    // The dialog belongs to this thread, so messages to it are direct calls and need no message
    // loop. The object has to outlive both printing calls.
    sv::TSaverConfigForm form(_wtoi(argv[2]));
    DumpWindow(form.Handle(), true, 0);
    PrintTabOrder(form.Handle());
    return 0;
  }
  if (command == L"focus" && argc >= 3) {
    HWND form = ParseHwnd(argv[2]);
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the structure's size is filled in.
    info.cbSize = sizeof(info);
    DWORD thread = GetWindowThreadProcessId(form, nullptr);
    // GetFocus reports only on the caller's own thread; this asks the dialog's thread. An id of -1
    // means that no window there has the focus.
    if (!GetGUIThreadInfo(thread, &info)) return Fail("no-thread-info");
    std::printf("id=%d active=%d\n", info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : -1,
                info.hwndActive == form ? 1 : 0);
    return 0;
  }
  if (command == L"tab-order" && argc >= 3) {
    PrintTabOrder(ParseHwnd(argv[2]));
    return 0;
  }
  if (argc >= 4 &&
      (command == L"click" || command == L"settext" || command == L"select" || command == L"key")) {
    HWND control = FindControl(ParseHwnd(argv[2]), _wtoi(argv[3]));
    if (!control) return Fail("no-such-control");
    if (command == L"click") {
      // Posted: a click may open an error box, which would block a sent message.
      PostMessageW(control, BM_CLICK, 0, 0);
    } else if (command == L"settext" && argc >= 5) {
      HWND target = control;
      if (_wcsicmp(ClassOf(control).c_str(), L"ComboBox") == 0) {
        // The user types into the edit field, whose change the combo box reports.
        if (HWND edit = FindWindowExW(control, nullptr, L"Edit", nullptr)) target = edit;
      }
      std::wstring text = Wide(Utf8(argv[4]).c_str());
      DWORD_PTR result = 0;
      SendMessageTimeoutW(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                          kSendTimeoutMs, &result);
    } else if (command == L"select" && argc >= 5) {
      // CB_SETCURSEL does not notify the parent as a user's choice would, so the notification is
      // sent by hand, after the selection, for a handler that reads the new one.
      Send(control, CB_SETCURSEL, static_cast<WPARAM>(_wtoi(argv[4])));
      Send(GetAncestor(control, GA_PARENT), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), CBN_SELCHANGE),
           reinterpret_cast<LPARAM>(control));
    } else if (command == L"key" && argc >= 5) {
      WPARAM vk = static_cast<WPARAM>(_wtoi(argv[4]));
      PostMessageW(control, WM_KEYDOWN, vk, 1);
      // Bits 30 and 31 say that the key was down before and is now being released, as in a real
      // key-up message; the 1 is the repeat count.
      PostMessageW(control, WM_KEYUP, vk, 1 | (3u << 30));
    } else {
      return Fail("usage");
    }
    // Says that the control was found and the message handed over, not that the dialog has dealt
    // with it; clicks and keys may still be in its queue.
    std::printf("ok=1\n");
    return 0;
  }
  if (command == L"updown" && argc >= 4) {
    HWND buttons = FindControl(ParseHwnd(argv[2]), sv::ConfigId::SpIntervalsButtons);
    if (!buttons) return Fail("no-spin-buttons");
    RECT r{};
    GetClientRect(buttons, &r);
    // Aims at the middle of the half wanted: at a height of 20, y is 5 for the upper button and 15
    // for the lower. Only the sign of DELTA counts, and 0 presses the lower one.
    int y = _wtoi(argv[3]) > 0 ? r.bottom / 4 : r.bottom * 3 / 4;
    LPARAM at = MAKELPARAM(r.right / 2, y);
    PostMessageW(buttons, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(buttons, WM_LBUTTONUP, 0, at);
    std::printf("ok=1\n");
    return 0;
  }
  if (command == L"msgbox" && argc >= 4) {
    DWORD pid = static_cast<DWORD>(wcstoul(argv[2], nullptr, 0));
    DWORD deadline = GetTickCount() + static_cast<DWORD>(_wtoi(argv[3]));
    HWND box = nullptr;
    while (!(box = FindBox(pid)) && static_cast<LONG>(GetTickCount() - deadline) < 0) Sleep(50);
    if (!box) {
      std::printf("found=0\n");
      return 1;
    }
    wchar_t caption[256] = L"";
    GetWindowTextW(box, caption, 256);
    std::wstring text;
    // 0xFFFF is the ID of the label that holds a message box's text. Without such a label the text
    // is printed empty.
    if (HWND label = GetDlgItem(box, 0xFFFF)) text = TextOf(label);
    HWND owner = GetWindow(box, GW_OWNER);
    std::printf("found=1 owner=%lld caption=%s\n", static_cast<long long>(reinterpret_cast<intptr_t>(owner)),
                Utf8(caption).c_str());
    std::printf("text=%s\n", Utf8(text).c_str());
    // The results go out before the button press that closes the box.
    std::fflush(stdout);
    if (HWND ok = GetDlgItem(box, IDOK)) PostMessageW(ok, BM_CLICK, 0, 0);
    return 0;
  }
  if (command == L"no-msgbox" && argc >= 3) {
    // Looks once without waiting and returns 0 either way, so the answer is in the printed value,
    // not in the exit code.
    std::printf("found=%d\n", FindBox(static_cast<DWORD>(wcstoul(argv[2], nullptr, 0))) ? 1 : 0);
    return 0;
  }
  return Fail("usage");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int code = Run(argc, argv);
  std::fflush(stdout);
  return code;
}
