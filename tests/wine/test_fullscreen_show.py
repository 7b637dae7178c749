"""/s with a data file on a 1024x768 display: one top-most window at (0, 0) of
the screen's size with the form's caption, the system told that a screen saver
runs, the first frame as the native engine renders it; a key press through the
X server ends it with exit code 0 and the window in front before is in front
again."""
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check
import fullscreen_support as fs

WS_EX_TOPMOST = 0x8
WS_POPUP = 0x80000000
WS_CAPTION = 0x00C00000


def test():
    with harness.Session(1024, 768) as s:
        fs.warm_up(s)
        # Odd sizes on purpose: one smaller than the screen, one larger.
        pictures = fs.make_pictures(s, [("first.jpg", "613x411", "caption"), ("second.bmp", "1300x901", "bars")])
        for size_mode in ("original", "fit"):
            vyr = fs.make_vyr(s, f"show-{size_mode}.vyr", pictures, "--interval", "30", "--size", size_mode,
                              "--background", "#204060")
            expected = fs.render_frame(s, vyr, "1024x768")
            s.install(vyr=vyr)

            holder = s.start("hold-window", "Holder", 300, 200, 60, program=str(s.bin / "svtesthelper.exe"))
            s.wait_window("Holder", process=holder)
            before = harness.wait_until(lambda: (lambda f: f if f and f.caption == "Holder" else None)(
                s.foreground()), 15, what="the holder window in front")

            proc = fs.start_saver(s, "/s")
            win = fs.wait_saver_window(s)
            check(win.rect == (0, 0, 1024, 768), f"saver window at {win.rect}, expected (0, 0, 1024, 768)")
            check(win.exstyle & WS_EX_TOPMOST, f"extended style {win.exstyle:#x} lacks WS_EX_TOPMOST")
            check(win.style & WS_POPUP and not win.style & WS_CAPTION, f"style {win.style:#x}: not borderless")
            check(win.caption == harness.SAVER_CAPTION, f"caption {win.caption!r}")
            mine = fs.saver_windows(s)
            check(len(mine) == 1, f"expected one visible saver window, found {mine}")

            fs.wait_for_pixels(s, expected, 0, 0, timeout=15)
            check(s.screensaver_running(), "SPI_GETSCREENSAVERRUNNING reports no running screen saver")

            started = time.monotonic()
            s.key("space")
            code = proc.wait()
            took = time.monotonic() - started
            check(code == 0, f"exit code {code} after the key, expected 0")
            front = harness.wait_until(s.foreground, 10, what="a foreground window")
            check(front.hwnd == before.hwnd, f"in front after the saver: {front}, expected {before}")
            check(not s.screensaver_running(), "SPI_GETSCREENSAVERRUNNING still reports a running screen saver")
            holder.kill()
            print(f"{size_mode}: window {win.rect}, first frame as rendered, exit 0 {took:.2f} s after the key, "
                  f"foreground back to {before.caption!r}")


harness.main(test)
