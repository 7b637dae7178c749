"""The saver's window thread sleeps until the saver thread has copied something:
the copies of a transition still reach the X screen one after the other, not
only its end. On a 640x480 screen, two one-colour pictures alternate through
Wipe Left (81 steps of 8 columns); one row of the frame buffer is read as fast
as possible and the columns of the new colour counted: each wipe must show at
least ten states between none and all of them, never going back, and end with
the whole screen in the new colour. (Wine itself passes on what a thread that
keeps drawing has drawn about every 50 ms, so that a wipe of some 160 ms shows
two or three states even when the window thread never wakes.)"""
# wine-test: whole machine
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))
sys.path.insert(0, str(Path(__file__).resolve().parent / "perfsupport"))

import harness
from harness import check
import fullscreen_support as fs
from framebuffer import FrameBufferSession, solid_bmp

W, H = 640, 480
RED, BLUE = (200, 30, 30), (30, 30, 200)
ROW = 240


def new_columns(row, colour):
    return sum(1 for p in row if p == colour)


def watch_wipe(s, old, new, deadline):
    """The sequence of distinct counts of `new` columns in the row, from the
    first change away from all-`old` to all-`new`."""
    counts = []
    while time.monotonic() < deadline:
        row = s.frame_buffer.row(ROW)
        n = new_columns(row, new)
        if n + new_columns(row, old) != W:
            continue  # neither colour: not this saver's picture (yet)
        if n and (not counts or counts[-1] != n):
            counts.append(n)
        if n == W:
            return counts
    raise harness.TestFailure(f"the wipe to {new} did not end on the screen; counts seen: {counts}")


def test():
    with FrameBufferSession(W, H) as s:
        fs.warm_up(s)
        red = solid_bmp(s.path("red.bmp"), RED, W, H)
        blue = solid_bmp(s.path("blue.bmp"), BLUE, W, H)
        s.install(vyr=fs.make_vyr(s, "wipes.vyr", [red, blue], "--interval", "2", "--effects", "WipeLeft",
                                  "--sound-off"))
        proc = fs.start_saver(s, "/s")
        try:
            harness.wait_until(lambda: new_columns(s.frame_buffer.row(ROW), RED) == W, 60, interval=0.01,
                               what="the first picture on the screen")
            deadline = time.monotonic() + 60
            for old, new in ((RED, BLUE), (BLUE, RED)):
                counts = watch_wipe(s, old, new, deadline)
                partial = [n for n in counts if n < W]
                check(counts == sorted(counts), f"the wipe to {new} went back: {counts}")
                check(len(partial) >= 10,
                      f"the wipe to {new} reached the screen in {len(partial)} intermediate states: {counts}")
                print(f"wipe to {new}: {len(partial)} intermediate states on the screen, then all {W} columns")
                check(proc.running(), "the saver ended during its slide show")
        finally:
            s.key("space")
        code = proc.wait()
        check(code == 0, f"exit code {code} after the key, expected 0")


harness.main(test)
