"""The preview's window and lifetime in a parent of another process: the
child's class with its style, title, styles and place; closing the child, destroying the
parent and ending the parent's process without destroying its windows each end the process with
exit code 0; a handle that names no window
ends at once without a window; a missing data file shows the error's message
in a box and ends with exit code 1."""
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check
import fullscreen_support as fs

CHILD_STYLE = 0x58000000  # WS_CHILD | WS_VISIBLE | WS_DISABLED
CS_PARENTDC = 0x80
BOUND_MS = 10000


def test():
    with harness.Session(1024, 768) as s:
        fs.warm_up(s)
        pictures = fs.make_pictures(s, [("one.jpg", "500x400", "gradient"), ("two.jpg", "640x480", "bars")])
        # A long interval: the thread is asleep in it when the preview ends.
        s.install(vyr=fs.make_vyr(s, "lifetime.vyr", pictures, "--interval", "60"))

        for width, height in ((152, 112), (200, 150), (35, 39)):
            for action in ("close-child", "destroy-parent", "exit-parent"):
                child, code, ms = fs.preview_run(s, width, height, action, timeout_ms=BOUND_MS + 20000)
                check(child is not None, f"{width}x{height}: no child window appeared")
                rect = tuple(int(child[k]) for k in ("left", "top", "right", "bottom"))
                check(rect == (0, 0, width, height), f"child at {rect}, expected (0, 0, {width}, {height})")
                check(int(child["style"], 16) == CHILD_STYLE, f"child style {child['style']}")
                check(int(child["exstyle"], 16) == 0, f"child extended style {child['exstyle']}")
                check(int(child["classstyle"], 16) == CS_PARENTDC, f"child class style {child['classstyle']}")
                check(child["classextra"] == "0" and child["windowextra"] == "0",
                      f"class extra bytes {child['classextra']}, window extra bytes {child['windowextra']}")
                check(child["caption"] == "MerrowbySaver", f"child title {child['caption']!r}")
                check(code == 0, f"{width}x{height} {action}: exit code {code}, expected 0")
                check(ms < BOUND_MS, f"{width}x{height} {action}: ended {ms:.0f} ms after, bound {BOUND_MS} ms")
                print(f"{width}x{height} {action}: child (0, 0, {width}, {height}) 0x58000000 'MerrowbySaver', "
                      f"exit 0 {ms:.1f} ms after")

        for handle in ("12345678", "$7FFFFFF0", "-2"):
            code, windows = s.run_watched("/p", handle, timeout_ms=15000)
            check(code == 0, f"/p {handle}: exit code {code}, expected 0")
            check(not windows, f"/p {handle}: showed {windows}")
            print(f"/p {handle}: names no window, exit 0, nothing shown")

    with harness.Session(1024, 768) as s:
        fs.warm_up(s)
        s.install()  # no data file
        result = {}
        runner = threading.Thread(target=lambda: result.update(run=fs.preview_run(s, 152, 112, "none", 40000)))
        runner.start()
        try:
            texts = fs.press_box(s, 30000)
        finally:
            runner.join(120)
        check(texts is not None, "no message box came")
        check(any("slidesaver.vyr" in t.lower() for t in texts), f"the box does not name the data file: {texts}")
        child, code, ms = result["run"]
        check(code == 1, f"missing data file: exit code {code}, expected 1")
        print(f"missing data file: message box {texts!r}, exit 1")


harness.main(test)
