"""/s on a desk of two monitors of different sizes side by side (1024x768
primary, 800x600 right of it): one top-most window over the whole virtual
screen; each monitor shows its own picture placed for its own size, as the
native engine renders it at that size (monitor 1 starts with picture 2 in
directory order); the gap below the smaller monitor is never drawn; a key
pressed with the pointer on the secondary monitor ends the saver with exit
code 0 and the screen-saver-running flag cleared. With a short interval and
every effect, each monitor's transitions stay inside it and end on the next
picture as rendered at its size."""
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check
import fullscreen_support as fs
import xorg_monitors

WS_EX_TOPMOST = 0x8
PRIMARY, SECONDARY = (1024, 768), (800, 600)


def test():
    with xorg_monitors.MonitorSession([PRIMARY, SECONDARY]) as s:
        fs.warm_up(s)
        # The second picture is wider than the secondary monitor and narrower than the
        # primary: squeezed to the one, centred on the other.
        pictures = fs.make_pictures(s, [("first.jpg", "613x411", "caption"), ("second.bmp", "901x377", "bars")])
        vyr = fs.make_vyr(s, "monitors.vyr", pictures, "--interval", "60", "--size", "original", "--order",
                          "directory", "--background", "#204060")
        on_primary = fs.render_frame(s, vyr, "1024x768")
        on_secondary = fs.render_frame(s, vyr, "800x600", frame=2)
        s.install(vyr=vyr)

        # The pointer rests on the secondary monitor from the start.
        s.mousemove(1400, 300)
        before = s.screenshot()
        gap = (1024, 600, 1824, 768)
        proc = fs.start_saver(s, "/s")
        win = fs.wait_saver_window(s)
        check(win.rect == (0, 0, 1824, 768), f"saver window at {win.rect}, expected the virtual screen (0, 0, 1824, 768)")
        check(win.exstyle & WS_EX_TOPMOST, f"extended style {win.exstyle:#x} lacks WS_EX_TOPMOST")
        check(len(fs.saver_windows(s)) == 1, f"expected one saver window, found {fs.saver_windows(s)}")

        fs.wait_for_pixels(s, on_primary, 0, 0, timeout=20)
        shot = fs.wait_for_pixels(s, on_secondary, 1024, 0, timeout=20)
        check(shot.region(*gap) == before.region(*gap), "the saver drew into the gap below the secondary monitor")
        check(s.screensaver_running(), "SPI_GETSCREENSAVERRUNNING reports no running screen saver")
        # Still the first pictures a few seconds later, and the gap still untouched.
        time.sleep(2)
        shot = s.screenshot()
        check(shot.region(*gap) == before.region(*gap), "the gap was drawn into later on")

        s.key("space")
        code = proc.wait()
        check(code == 0, f"exit code {code} after a key with the pointer on the secondary monitor, expected 0")
        check(not s.screensaver_running(), "the screen-saver-running flag outlived the saver")
        print(f"window {win.rect}; primary and secondary frames as rendered at their own sizes; gap untouched; "
              "a key ended it with exit 0 and the flag cleared")

        # Transitions: every frame after the first comes in through an effect of
        # the monitor's own step sizes; the second frame of each monitor is the
        # other picture (the rendered frames are what the effects end on).
        vyr = fs.make_vyr(s, "monitors-effects.vyr", pictures, "--interval", "2", "--size", "original", "--order",
                          "directory", "--background", "#204060")
        wanted = {"primary second": (fs.render_frame(s, vyr, "1024x768", frame=2), 0),
                  "secondary second": (fs.render_frame(s, vyr, "800x600", frame=1), 1024)}
        s.install(vyr=vyr)
        proc = fs.start_saver(s, "/s")
        fs.wait_saver_window(s)
        seen = set()
        shots = 0
        deadline = time.monotonic() + 30
        while len(seen) < len(wanted) and time.monotonic() < deadline:
            shot = s.screenshot()
            shots += 1
            check(shot.region(*gap) == before.region(*gap), "an effect drew into the gap below the secondary monitor")
            for name, (frame, left) in wanted.items():
                if shot.region(left, 0, left + frame.width, frame.height) == frame.region(0, 0, frame.width,
                                                                                          frame.height):
                    seen.add(name)
            time.sleep(0.05)
        check(seen == set(wanted), f"within 30 s the monitors showed only {sorted(seen)} of {sorted(wanted)}")
        s.key("space")
        check(proc.wait() == 0, "the saver did not end with exit 0 after the effects")
        print(f"effects: both monitors reached their second pictures as rendered; gap untouched in {shots} looks")


harness.main(test)
