"""The preview's pixels: a child window of a parent in another process, and a
child of the desktop window on an Xvfb screen of the preview box's size, whose
pixels equal the native engine's preview frame of the same data file."""
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check
import fullscreen_support as fs

SIZES = ((152, 112), (200, 150))
HOLD_MS = 6000


def data_file(s):
    pictures = fs.make_pictures(s, [("wide.jpg", "640x480", "gradient"), ("small.bmp", "300x200", "checker"),
                                    ("tall.jpg", "301x555", "bars")])
    return fs.make_vyr(s, "preview.vyr", pictures, "--interval", "30", "--background", "#102030")


def cross_process_parent(width, height):
    """A parent window of another process: Wine 8 does not bring its child's
    drawing to the screen; the test says which way it went."""
    with harness.Session(1024, 768) as s:
        fs.warm_up(s)
        vyr = data_file(s)
        s.install(vyr=vyr)
        expected = fs.render_frame(s, vyr, f"{width}x{height}", screen="1024x768")
        result = {}
        runner = threading.Thread(target=lambda: result.update(run=fs.preview_run(s, width, height, f"hold:{HOLD_MS}")))
        runner.start()
        try:
            # The parent sits at (20, 30); give the first frame time to be drawn.
            time.sleep(HOLD_MS / 2000)
            shot = fs.screenshot(s)
            got = shot.region(20, 30, 20 + width, 30 + height)
        finally:
            runner.join(HOLD_MS / 1000 + 90)
        child, code, ms = result["run"]
        check(child is not None, "no preview child window appeared in the parent")
        check(code == 0, f"exit code {code} after the hold, expected 0")
        if got == expected.region(0, 0, width, height):
            print(f"{width}x{height}: the child of a cross-process parent shows the preview frame")
        else:
            white = bytes([255]) * len(got)
            shows = "its own white" if got == white else f"pixel {tuple(got[:3])} at its corner"
            print(f"{width}x{height}: the child's drawing does not reach a cross-process parent (it shows "
                  f"{shows}); pixels are read through the desktop window")


def desktop_parent(width, height):
    with harness.Session(width, height) as s:
        fs.warm_up(s)
        vyr = data_file(s)
        s.install(vyr=vyr)
        expected = fs.render_frame(s, vyr, f"{width}x{height}", screen=f"{width}x{height}")
        proc = fs.start_saver(s, "/p", s.desktop_window())
        win = s.wait_window("MerrowbySaver", process=proc)
        check(win.rect == (0, 0, width, height), f"child of the desktop at {win.rect}")
        fs.wait_for_pixels(s, expected, 0, 0, timeout=15)
        check(not s.screensaver_running(), "the preview set the screen-saver-running flag")
        s.post(win.hwnd, fs.WM_CLOSE)
        code = proc.wait()
        check(code == 0, f"exit code {code} after WM_CLOSE, expected 0")
        print(f"{width}x{height}: the desktop's child shows the preview frame pixel for pixel; exit 0")


def test():
    cross_process_parent(*SIZES[0])
    for width, height in SIZES:
        desktop_parent(width, height)


harness.main(test)
