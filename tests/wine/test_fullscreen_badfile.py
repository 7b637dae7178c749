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
            box = fs.previewparent(s, "box", "slidesaver", 30000, timeout=60)
            texts = [line[5:] for line in box if line.startswith("text=")]
            check("dismissed=1" in box, f"{name}: no error box: {box}")
            check(any(t not in ("OK",) and len(t) > 3 for t in texts), f"{name}: the box shows no message: {texts}")
            win = fs.wait_saver_window(s)
            check(win.rect == (0, 0, 1024, 768), f"{name}: the form is at {win.rect}")
            check(fs.still_running(proc, 1.0), f"{name}: the saver ended after the error box")
            ok, running = s.screensaver_running()
            if ok:
                check(running, f"{name}: the flag is not set while the form is up")
            s.key("space")
            code = proc.wait(15)
            check(code == 0, f"{name}: exit code {code} after the key, expected 0")
            ok, running = s.screensaver_running()
            if ok:
                check(not running, f"{name}: the flag outlived the saver whose thread could not start")
            print(f"{name}: error box {[t for t in texts if len(t) > 3][-1:]}, form up, key ends it, flag cleared")


harness.main(test)
