"""/s with a data file that exists but cannot be read as one: the form is up,
the saver thread cannot be made, an error box shows the error's message over
the form, and the saver still ends on a key with the screen-saver-running
flag cleared."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check
import fullscreen_support as fs


def test():
    with harness.Session(1024, 768) as s:
        fs.warm_up(s)
        for name, content in (("short", b"not a data file"), ("empty", b""), ("noise", bytes(range(256)) * 5)):
            bad = s.path(f"{name}.vyr")
            bad.write_bytes(content)
            s.install(vyr=bad)
            proc = fs.start_saver(s, "/s")
            # A box from the sound's steps (they read the file too) and one from the
            # thread's construction. Each is pressed until it has gone: a box that
            # comes up while the form is still hidden takes a while to take the press.
            # The first box may take long to come; the next ones follow soon after.
            texts = []
            boxes = 0
            wait_ms = 30000
            for _ in range(400):
                shown = fs.press_box(s, wait_ms)
                if shown is None:
                    break
                boxes += 1
                wait_ms = 10000
                texts += [text for text in shown if len(text) > 4]
            else:
                raise harness.TestFailure(f"{name}: the error boxes never went")
            check(boxes >= 1, f"{name}: no error box")
            check(texts, f"{name}: the error boxes show no message")
            win = fs.wait_saver_window(s)
            check(win.rect == (0, 0, 1024, 768), f"{name}: the form is at {win.rect}")
            check(fs.still_running(proc, 1.0), f"{name}: the saver ended after the error box")
            check(s.screensaver_running(), f"{name}: the flag is not set while the form is up")
            # Keys go to the foreground window's thread: the form must have taken
            # that back from the last box before the key can reach it.
            fs.wait_foreground(s, win, f"{name}: the form in the foreground")
            s.key("space")
            code = proc.wait(what=f"{name}: the saver after the key")
            check(code == 0, f"{name}: exit code {code} after the key, expected 0")
            check(not s.screensaver_running(), f"{name}: the flag outlived the saver whose thread could not start")
            print(f"{name}: error box {texts[-1:]} ({boxes} presses), form up, key ends it, flag cleared")


harness.main(test)
