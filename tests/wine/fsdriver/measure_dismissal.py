"""Measures how long the full-screen saver takes to leave the screen and to end
after a key press sent through the X server.

    python3 measure_dismissal.py --arch i686|x86_64 --build BUILD [--native NATIVE] [--runs N]

For each run: the saver starts with /s on a generated data file, shows its
first frame, gets a space key from xdotool; then the X window's map state is
polled (xdotool, a few milliseconds a poll) until it is unmapped, and the
process is waited for. Two set-ups: Wine's default, and Wine's X11 driver with
"Managed" = "N". Without a window manager (a bare Xvfb) Wine waits up to 2 s
for one to confirm that a managed window was mapped before it unmaps it; the
second set-up shows the saver's own figures, as on a desktop with a window
manager. Prints min, median and max in milliseconds."""
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness
import fullscreen_support as fs


def one_run(s):
    proc = fs.start_saver(s, "/s")
    fs.wait_saver_window(s)
    harness.wait_until(lambda: fs.visible_x_windows(s, harness.SAVER_CAPTION), 20, what="the mapped X window")
    time.sleep(1.0)
    started = time.monotonic()
    subprocess.run(["xdotool", "key", "space"], env=s.env(), check=True, timeout=30)
    gone = None
    while time.monotonic() - started < 10:
        if not fs.visible_x_windows(s, harness.SAVER_CAPTION):
            gone = time.monotonic() - started
            break
    proc.wait()
    ended = time.monotonic() - started
    return gone, ended


def summary(values):
    ms = [v * 1000 for v in values if v is not None]
    if not ms:
        return "no value"
    return f"min {min(ms):.0f} ms, median {statistics.median(ms):.0f} ms, max {max(ms):.0f} ms ({len(ms)} runs)"


def measure():
    runs = 5
    if "--runs" in sys.argv:
        runs = int(sys.argv[sys.argv.index("--runs") + 1])
    with harness.Session(1024, 768) as s:
        fs.warm_up(s)
        pictures = fs.make_pictures(s, [("one.jpg", "1024x768", "gradient"), ("two.jpg", "800x600", "bars")])
        s.install(vyr=fs.make_vyr(s, "timing.vyr", pictures, "--interval", "3"))
        for label, managed in (("Wine default (no window manager)", None), ('X11 driver "Managed" = "N"', "N")):
            if managed:
                s.reg_set(fs.X11_KEY, "Managed", "REG_SZ", managed)
            try:
                results = [one_run(s) for _ in range(runs)]
            finally:
                if managed:
                    s.reg_delete(fs.X11_KEY, "Managed")
            print(f"{s.arch}, {label}:")
            print(f"  key to window gone:  {summary([r[0] for r in results])}")
            print(f"  key to process end:  {summary([r[1] for r in results])}")


harness.main(measure)
