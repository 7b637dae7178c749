"""/s on a desk of three monitors (1024x768 primary, then 800x600 and 640x480
to its right): in directory order monitor k shows picture k + 1, each placed
for its own monitor's size; in random order the three monitors show three
different pictures at once. Mouse moves over the secondary monitor end the
saver once they pass the tolerance, with exit code 0 and the
screen-saver-running flag cleared."""
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check
import fullscreen_support as fs
import xorg_monitors

MONITORS = [(1024, 768), (800, 600), (640, 480)]


def showing(shot, left, frames):
    """Which of `frames` (rendered at the monitor's size) the monitor at X `left` shows, or None."""
    for i, frame in enumerate(frames):
        if shot.region(left, 0, left + frame.width, frame.height) == frame.region(0, 0, frame.width, frame.height):
            return i
    return None


def test():
    with xorg_monitors.MonitorSession(MONITORS) as s:
        fs.warm_up(s)
        pictures = fs.make_pictures(s, [("one.jpg", "613x411", "caption"), ("two.bmp", "901x377", "bars"),
                                        ("three.jpg", "500x700", "checker")])
        lefts = [r[0] for r in xorg_monitors.layout(MONITORS)]
        # Picture i at each monitor's size: frame i + 1 of the directory order.
        directory = fs.make_vyr(s, "three-rendered.vyr", pictures, "--interval", "60", "--size", "original",
                                "--order", "directory", "--background", "#402010")
        frames = [[fs.render_frame(s, directory, f"{w}x{h}", frame=i + 1) for i in range(3)] for w, h in MONITORS]
        for order in ("directory", "random"):
            vyr = fs.make_vyr(s, f"three-{order}.vyr", pictures, "--interval", "60", "--size", "original",
                              "--order", order, "--background", "#402010")
            s.install(vyr=vyr)
            s.mousemove(1300, 200)  # on the secondary monitor before the saver starts
            proc = fs.start_saver(s, "/s")
            win = fs.wait_saver_window(s)
            check(win.rect == (0, 0, 2464, 768), f"saver window at {win.rect}, expected (0, 0, 2464, 768)")

            def all_shown():
                shot = s.screenshot()
                seen = [showing(shot, left, frames[k]) for k, left in enumerate(lefts)]
                return seen if None not in seen else None

            seen = harness.wait_until(all_shown, 25, interval=0.2, what="a rendered picture on every monitor")
            if order == "directory":
                check(seen == [0, 1, 2], f"directory order: the monitors show pictures {seen}, expected [0, 1, 2]")
            else:
                check(len(set(seen)) == 3, f"random order: the monitors show pictures {seen}, not three different")

            # Past the form's timer tick that follows the window's appearance, so that
            # the count starts afresh; one pointer move is two messages: tolerated.
            time.sleep(2.5)
            s.mousemove(1350, 250)
            check(fs.still_running(proc, 1.0), "one pointer move over the secondary monitor ended the saver")
            # Bursts of fifteen moves: at least one message each (two under Xvfb),
            # so more than the six tolerated even when a timer tick splits a burst.
            bursts = 0
            while bursts < 3 and proc.running():
                for i in range(15):
                    s.mousemove(1300 + 20 * i, 300 + 20 * bursts)
                bursts += 1
                fs.still_running(proc, 5.0)
            code = proc.wait()
            check(code == 0, f"exit code {code} after mouse moves over the secondary monitor, expected 0")
            check(not s.screensaver_running(), "the screen-saver-running flag outlived the saver")
            print(f"{order}: monitors show pictures {seen}; ended by {bursts} burst(s) of pointer moves on the secondary, exit 0")


harness.main(test)
