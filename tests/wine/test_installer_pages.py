"""The setup program of slidepack installer run as a user runs it, on this
architecture's own Windows: its first page is the welcome page under the
saver's name ("Beach Scenes Setup"), saved as a picture (--docs writes it to
docs/screenshots/installer-welcome.png); Escape and Yes in the question that
follows end it with NSIS's exit code for a cancelled setup (1), with nothing
installed."""
import argparse
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))
sys.path.insert(0, str(Path(__file__).resolve().parent / "installer"))

import harness
from harness import check, wait_until
import fullscreen_support as fs
import installer_support as inst

NAME = "Beach Scenes"
CAPTION = f"{NAME} Setup"


def colours(screen):
    return len({screen.pixel(x, y) for y in range(0, screen.height, 2) for x in range(0, screen.width, 2)})


def window_image(s, caption):
    """The X window of the top-level window `caption` as a harness.Screen, read
    from that window alone (Wine gives each top-level window its own)."""
    r = subprocess.run(["xdotool", "search", "--name", f"^{caption}$"], env=s.env(),
                       capture_output=True, text=True, timeout=30)
    ids = r.stdout.split()
    if len(ids) != 1:
        return None
    x = subprocess.run(["xwd", "-id", ids[0], "-silent", "-display", s.display], capture_output=True, timeout=30)
    return harness.parse_xwd(x.stdout) if x.returncode == 0 else None


def settled(s, avoid=None, timeout=30):
    """The setup window's picture once it has stopped changing (and differs
    from `avoid`)."""
    last = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shot = window_image(s, CAPTION)
        now = shot and (shot.width, shot.height, shot.region(0, 0, shot.width, shot.height))
        if now and now == last and now != avoid and colours(shot) > 16:
            return shot, now
        last = now
        time.sleep(0.5)
    raise harness.TestFailure("the setup page never settled")


def test():
    parser = argparse.ArgumentParser()
    parser.add_argument("--docs", action="store_true", help="write the picture to docs/screenshots")
    args, _ = parser.parse_known_args()
    with inst.InstallerSession(800, 600) as s:
        out = (harness.REPO / "docs" / "screenshots") if args.docs else (s.build / "screenshots")
        out.mkdir(parents=True, exist_ok=True)
        fs.warm_up(s)
        pictures = fs.make_pictures(s, [("dunes.jpg", "152x112", "caption")])
        vyr = fs.make_vyr(s, f"{NAME}.vyr", pictures, "--company", "Sea & Sand Ltd", "--url",
                          "http://www.example.com/beach", "--copyright", "Copyright (c) 2026 Sea & Sand Ltd")
        setup = s.make_setup(vyr)
        # Wine draws the caption bar itself when no window manager runs.
        s.reg_set(fs.X11_KEY, "Decorated", "REG_SZ", "N")
        s.boot_services()
        before = s.system_files()

        popen = subprocess.Popen([inst.WINE32, str(setup)], env=s.env(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        proc = harness.Process(popen, s, None)
        s.processes.append(proc)
        win = s.wait_window(CAPTION, process=proc)
        # The page is drawn after the window appears: wait until it stops changing.
        shot, _ = settled(s)
        shot.save_png(out / "installer-welcome.png")
        w, h = shot.width, shot.height
        check(400 <= w <= 700 and 300 <= h <= 500, f"setup window {w}x{h}")
        # Without a window manager the window under the pointer takes the keys:
        # the pointer rests on the page's picture, where nothing highlights.
        s.mousemove(win.left + 40, win.top + 250)

        s.key("Escape")
        question = wait_until(lambda: [x for x in s.windows() if x.visible and x.caption == CAPTION
                                       and x.hwnd != win.hwnd], 30, 0.2, "the question whether to quit")
        s.key("Return")
        code = proc.wait()
        check(code == 1, f"exit code {code} after cancelling, expected 1")
        s.wait_idle()
        check(s.system_files() == before, f"a cancelled setup left {sorted(s.system_files() - before)}")
        check(s.reg_values(inst.UNINSTALL_KEY + NAME) is None, "a cancelled setup left its removal key")
        print(f"{s.winarch}: welcome page {w}x{h} in {out / 'installer-welcome.png'}; "
              f"cancelled with exit code 1 after {question[0]}")


harness.main(test)
