"""What ends the full-screen saver and what does not: keys through the X server
(Tab taken by the form, Alt, F10, an arrow and others ending it), a click, the
mouse-move tolerance counted in messages, WM_SYSCOMMAND's screen-saver
command swallowed while other commands get the default handling, and a loop
ended by a quit message from elsewhere still clearing the system flag."""
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check
import fullscreen_support as fs

SC_SCREENSAVE = 0xF140
SC_CLOSE = 0xF060
# Long enough for any spurious WM_MOUSEMOVE of the window's appearance to be
# followed by a tick of the form's 2000 ms timer, which resets the count.
SETTLE_S = 2.5
RUNNING_CHECK_S = 1.0


def running_saver(s):
    proc = fs.start_saver(s, "/s")
    win = fs.wait_saver_window(s)
    return proc, win


def ends(proc, what):
    """The saver ends, with exit code 0, after `what`."""
    code = proc.wait(what=f"{what}: the saver")
    check(code == 0, f"{what}: exit code {code}, expected 0")


def wait_about_box(s, proc):
    """Wine's about box, shown by the saver's thread. Its first showing loads
    shell32 and its dependencies into the saver, which on a loaded two-core
    machine takes far longer than the box itself: the bound is for that."""
    seen = []

    def about_box():
        check(proc.running(), f"WM_SYSCOMMAND 0xF141 ended the saver (exit code {proc.popen.poll()})")
        seen[:] = s.windows()
        return next((w for w in seen if w.caption.startswith("About Wine")), None)

    started = time.monotonic()
    try:
        about = harness.wait_until(about_box, harness.FIRST_WINDOW_S, interval=0.2,
                                   what="Wine's about box from the default handling of 0xF141")
        print(f"0xF141: Wine's about box after {time.monotonic() - started:.1f} s")
        return about
    except harness.TestFailure as failure:
        shown = ", ".join(f"{w.cls!r} {w.caption!r} pid {w.pid}" for w in seen) or "none"
        raise harness.TestFailure(f"{failure}; visible windows: {shown}") from None


def test():
    with harness.Session(1024, 768) as s:
        fs.warm_up(s)
        pictures = fs.make_pictures(s, [("one.jpg", "333x222", "gradient"), ("two.jpg", "500x301", "checker")])
        s.install(vyr=fs.make_vyr(s, "dismissal.vyr", pictures, "--interval", "1"))

        # Keys that end it at once, as xdotool names them.
        for key in ("space", "Alt_L", "F10", "Left", "Escape", "alt+F4", "ctrl+Tab", "a"):
            proc, _ = running_saver(s)
            s.key(key)
            ends(proc, key)
            print(f"key {key}: ends")

        # Tab is the form's own: neither from the X server nor posted.
        proc, win = running_saver(s)
        s.key("Tab")
        fs.burst(s, win.hwnd, fs.WM_KEYDOWN, 3, wparam=fs.VK_TAB)
        check(fs.still_running(proc, RUNNING_CHECK_S), "Tab ended the saver")
        s.click(1)
        ends(proc, "click after Tab")
        print("Tab: keeps running; a click then ends it")

        # Mouse events counted as messages: six in one timer period are tolerated.
        proc, win = running_saver(s)
        time.sleep(SETTLE_S)
        fs.burst(s, win.hwnd, fs.WM_MOUSEMOVE, 6, lparam=(100 << 16) | 100)
        check(fs.still_running(proc, RUNNING_CHECK_S), "six mouse moves ended the saver")
        # The count restarts at every tick; after one, six more are tolerated again.
        time.sleep(SETTLE_S)
        fs.burst(s, win.hwnd, fs.WM_MOUSEMOVE, 6, lparam=(120 << 16) | 130)
        check(fs.still_running(proc, RUNNING_CHECK_S), "six mouse moves after a tick ended the saver")
        time.sleep(SETTLE_S)
        fs.burst(s, win.hwnd, fs.WM_MOUSEMOVE, 7, lparam=(140 << 16) | 150)
        ends(proc, "seventh mouse move")
        print("mouse: six moves tolerated per timer period, the seventh ends it")

        # One real pointer move is two messages under Wine: tolerated.
        proc, win = running_saver(s)
        time.sleep(SETTLE_S)
        s.mousemove(400, 300)
        check(fs.still_running(proc, RUNNING_CHECK_S), "one pointer move ended the saver")
        s.click(3)
        ends(proc, "right click")
        print("one pointer move: tolerated; a right click ends it")

        # WM_SYSCOMMAND: only the exact screen-saver command is swallowed.
        proc, win = running_saver(s)
        result = s.send(win.hwnd, fs.WM_SYSCOMMAND, SC_SCREENSAVE)
        check(result == 1, f"WM_SYSCOMMAND 0xF140 gave {result}, expected 1")
        check(fs.still_running(proc, RUNNING_CHECK_S), "WM_SYSCOMMAND 0xF140 ended the saver")
        # The default handling of SC_CLOSE closes the form like a close from outside.
        s.post(win.hwnd, fs.WM_SYSCOMMAND, SC_CLOSE)
        ends(proc, "SC_CLOSE")
        check(not s.screensaver_running(), "the screen-saver-running flag outlived a close from outside")
        # Values that differ in the low four bits are not swallowed. The default
        # handling answers 0; Wine's takes 0xF141 as its own "About Wine" command,
        # so that one shows Wine's about box, owned by the saver's thread.
        proc, win = running_saver(s)
        result = s.send(win.hwnd, fs.WM_SYSCOMMAND, SC_SCREENSAVE | 0xF)
        check(result == 0, f"WM_SYSCOMMAND 0xF14F gave {result}, expected the default handling's 0")
        s.post(win.hwnd, fs.WM_SYSCOMMAND, SC_SCREENSAVE | 1)
        about = wait_about_box(s, proc)
        s.post(about.hwnd, fs.WM_CLOSE)
        harness.wait_until(lambda: not any(w.caption.startswith("About Wine") for w in s.windows()),
                           harness.PROGRAM_END_S, what="the about box to close")
        s.key("space")
        ends(proc, "key after 0xF141")
        print("WM_SYSCOMMAND: 0xF140 gives 1; SC_CLOSE, 0xF14F and 0xF141 go to the default handling")

        # A quit message from elsewhere ends the loop without a close: the end of
        # the run still clears the screen-saver-running flag.
        proc, win = running_saver(s)
        fs.burst(s, win.hwnd, fs.WM_QUIT, 1)
        ends(proc, "WM_QUIT")
        check(not s.screensaver_running(), "the screen-saver-running flag outlived a loop ended by WM_QUIT")
        print("WM_QUIT from elsewhere: exit 0, flag cleared")


harness.main(test)
