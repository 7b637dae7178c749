"""The saver reads and composes the next picture while the interval runs.

1. Two one-colour pictures, interval 6 s, Wipe Left: once the first is on the
   screen and the second has had time to be prepared, the second's payload in
   the data file is spoilt. The interval's end still brings the second picture
   in, as read before (a saver that read it only then would reject it and show
   the first again).
2. A small picture, then a 6000x4000 JPEG, interval 8 s: a key right after the
   first frame comes while the large one is being prepared. The saver ends with
   exit code 0, and the large picture never reaches the screen."""
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))
sys.path.insert(0, str(Path(__file__).resolve().parent / "perfsupport"))

import harness
from harness import check
import fullscreen_support as fs
from framebuffer import FrameBufferSession, solid_bmp, spoil_picture

W, H = 640, 480
RED, BLUE = (200, 30, 30), (30, 30, 200)
ROW = 240


def all_of(s, colour):
    return all(p == colour for p in s.frame_buffer.row(ROW))


def prepared_picture_is_shown(s):
    red = solid_bmp(s.path("red.bmp"), RED, W, H)
    blue = solid_bmp(s.path("blue.bmp"), BLUE, W, H)
    s.install(vyr=fs.make_vyr(s, "prepared.vyr", [red, blue], "--interval", "6", "--effects", "WipeLeft",
                              "--sound-off"))
    installed = s.system_file("slidesaver.vyr")
    proc = fs.start_saver(s, "/s")
    try:
        harness.wait_until(lambda: all_of(s, RED), 60, interval=0.01, what="the first picture on the screen")
        # The second picture is read right after the first frame; the interval
        # has 6 s to run.
        time.sleep(2)
        spoil_picture(installed, 1)
        harness.wait_until(lambda: all_of(s, BLUE), 30, interval=0.01,
                           what="the second picture, prepared before it was spoilt, on the screen")
        check(proc.running(), "the saver ended during its slide show")
        print("the picture prepared during the interval came in at its end")
    finally:
        s.key("space")
    code = proc.wait()
    check(code == 0, f"exit code {code} after the key, expected 0")


def stop_during_preparation(s):
    red = solid_bmp(s.path("red.bmp"), RED, W, H)
    large = s.path("large.jpg")
    s.slidepack("picture", large, "--size", "6000x4000", "--kind", "noise")
    s.install(vyr=fs.make_vyr(s, "stop.vyr", [red, large], "--interval", "8", "--effects", "WipeLeft",
                              "--sound-off"))
    proc = fs.start_saver(s, "/s")
    harness.wait_until(lambda: all_of(s, RED), 60, interval=0.005, what="the first picture on the screen")
    started = time.monotonic()
    s.key("space")
    # Until the process has gone, the row shows the first picture or, once the
    # window is hidden, what lies under it (one or two plain colours); the large
    # picture's noise, wiped in from the left, would show as many colours.
    other = None
    while proc.running() and time.monotonic() - started < 30:
        colours = set(s.frame_buffer.row(ROW))
        if len(colours) > 8:
            other = sorted(colours)[:8]
    code = proc.wait()
    took = time.monotonic() - started
    check(other is None, f"the screen showed the colours {other}... after the stop: the large picture came in")
    check(code == 0, f"exit code {code} after the key, expected 0")
    print(f"a key right after the first frame: exit 0 {took:.2f} s later, the large picture never shown")


def test():
    with FrameBufferSession(W, H) as s:
        fs.warm_up(s)
        prepared_picture_is_shown(s)
        stop_during_preparation(s)


harness.main(test)
