"""What the full-screen and preview Wine tests share beyond the harness."""
import subprocess
import time
from pathlib import Path

import harness
from harness import TestFailure, check

# ScreenSaveUsePassword lives here.
DESKTOP_KEY = "HKCU\\Control Panel\\desktop"
# Wine's X11 driver option: with "N" no window is handed to a window manager.
X11_KEY = "HKCU\\Software\\Wine\\X11 Driver"

WM_CLOSE = 0x0010
WM_QUIT = 0x0012
WM_KEYDOWN = 0x0100
WM_SYSCOMMAND = 0x0112
WM_MOUSEMOVE = 0x0200
VK_TAB = 0x09
VK_SPACE = 0x20


def warm_up(s):
    """Starts the prefix's wineserver and desktop with one helper run of its own:
    two Wine programs that start together while the desktop process itself is
    still starting can hang (seen with Wine 8 on a busy machine)."""
    s.helper("sysdir", timeout=120)


def saver_program(s):
    """The installed saver's path as the Wine loader started from Linux finds it."""
    return s.launch_dir + "\\slidesaver.scr"


def start_saver(s, *args, env=None):
    return s.start(*args, program=saver_program(s), env=env)


def fsdriver(s, *args):
    code, lines = s.run_program(s.bin / "fsdriver.exe", *args)
    check(code == 0, f"fsdriver {args} failed with exit code {code}: {lines}")


def burst(s, hwnd, msg, count, wparam=0, lparam=0):
    fsdriver(s, "burst", hwnd, msg, wparam, lparam, count)


def burst_groups(s, hwnd, groups):
    """groups: (msg, wparam, lparam, count) posted in order in one burst."""
    args = []
    for group in groups:
        args += list(group)
    fsdriver(s, "burst", hwnd, *args)


def make_pictures(s, pictures):
    """pictures: (file name, WxH, kind) triples, made with slidepack picture."""
    paths = []
    for name, size, kind in pictures:
        path = s.path(name)
        s.slidepack("picture", path, "--size", size, "--kind", kind)
        paths.append(path)
    return paths


def make_vyr(s, name, pictures, *options):
    path = s.path(name)
    s.slidepack("create", path, *options, *pictures)
    return path


def render_frame(s, vyr, size, screen=None, frame=1):
    """Frame `frame` of the native engine's slide show of vyr on a drawing area of `size`."""
    prefix = s.path(f"render-{Path(vyr).stem}-{size}-")
    args = ["render", vyr, "--size", size, "--frames", frame]
    if screen:
        args += ["--screen", screen]
    r = s.slidepack(*args, prefix, check_exit=False)
    if r.returncode != 0:
        raise TestFailure(f"slidepack render failed: {r.stderr}")
    return harness.read_bmp(f"{prefix}{frame:03d}.bmp")


def screenshot(s):
    """The whole screen."""
    return s.screenshot()


def first_difference(a, b, width):
    """(x, y, a pixel, b pixel) of the first difference of two region byte strings."""
    for i in range(0, min(len(a), len(b)), 3):
        if a[i : i + 3] != b[i : i + 3]:
            p = i // 3
            return (p % width, p // width, tuple(a[i : i + 3]), tuple(b[i : i + 3]))
    return None


def wait_for_pixels(s, expected, left, top, timeout=15):
    """Waits until the screen at (left, top) shows `expected` (a Screen) pixel for
    pixel; returns the screenshot. On timeout the last difference is reported."""
    want = expected.region(0, 0, expected.width, expected.height)
    box = (left, top, left + expected.width, top + expected.height)
    deadline = time.monotonic() + timeout
    while True:
        shot = screenshot(s)
        got = shot.region(*box)
        if got == want:
            return shot
        if time.monotonic() >= deadline:
            shot.save_png(s.path("last-screen.png"))
            diff = first_difference(got, want, expected.width)
            raise TestFailure(f"the screen never showed the expected frame; first difference at {diff} "
                              f"(screen, expected); screenshot in {s.path('last-screen.png')}")
        time.sleep(0.1)


def visible_x_windows(s, caption):
    """X windows mapped with that exact title (Wine gives each top-level window one)."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{caption}$"], env=s.env(),
                       capture_output=True, text=True, timeout=30)
    return r.stdout.split()


def saver_windows(s):
    """Visible top-level windows with the saver's caption."""
    return [w for w in s.windows() if w.caption == harness.SAVER_CAPTION]


def wait_saver_window(s, timeout=harness.FIRST_WINDOW_S):
    """The saver's window once it is visible (it exists, hidden, while the form is created).

    Each look starts a helper program under Wine, which on a loaded two-core
    machine can take seconds: the bound is for such a machine, not a quiet one."""
    return harness.wait_until(lambda: (saver_windows(s) or [None])[0], timeout, interval=0.1,
                              what="a visible saver window")


def wait_foreground(s, win, what):
    """Waits until `win` is the foreground window, and says so when that took long."""
    started = time.monotonic()
    last = ["none"]

    def in_front():
        front = s.foreground()
        last[0] = f"{front.hwnd} '{front.caption}'" if front else "none"
        return front is not None and front.hwnd == win.hwnd

    try:
        harness.wait_until(in_front, harness.FIRST_WINDOW_S, interval=0.2, what=what)
    except TestFailure as failure:
        raise TestFailure(f"{failure} (the form is {win.hwnd}; in front last: {last[0]})") from None
    took = time.monotonic() - started
    if took > 2:
        print(f"{what}: after {took:.1f} s")


def still_running(proc, seconds):
    """True when proc is still running after `seconds`."""
    try:
        proc.popen.wait(timeout=seconds)
        return False
    except subprocess.TimeoutExpired:
        return True


def previewparent(s, *args, timeout=90):
    """Runs previewparent.exe of this build; returns its output lines."""
    return s.run_program(s.bin / "previewparent.exe", *args, timeout=timeout)[1]


def press_box(s, wait_ms):
    """Waits up to `wait_ms` for a box of the saver and presses its OK. Returns the
    texts it shows, or None when none came."""
    code, lines = s.run_program(s.bin / "previewparent.exe", "box", "slidesaver", wait_ms,
                                timeout=wait_ms / 1000 + 60)
    # A helper that never ran prints nothing: that is no answer, not "no box".
    check(any(line.startswith("box=") for line in lines), f"previewparent box printed {lines}, exit code {code}")
    if "dismissed=1" not in lines:
        return None
    return [line[5:] for line in lines if line.startswith("text=")]


def preview_run(s, width, height, action, timeout_ms=30000, args=("/p", "{parent}")):
    """previewparent run: returns (child fields or None, exit code or 'timeout', ms from the
    action to the end, less the time that the action itself blocked previewparent)."""
    lines = previewparent(s, "run", width, height, action, timeout_ms, s.win_sysdir + "\\slidesaver.scr", *args,
                          timeout=timeout_ms / 1000 + 60)
    child, code, ms = None, None, None
    for line in lines:
        f = harness.parse_fields(line)
        if "child" in f and f["child"] != "0":
            child = f
        if "exit" in f:
            code = f["exit"] if f["exit"] == "timeout" else int(f["exit"])
            ms = float(f.get("ms", "nan")) - float(f.get("action_ms", "0"))
    check(code is not None, f"previewparent printed no exit code: {lines}")
    return child, code, ms
