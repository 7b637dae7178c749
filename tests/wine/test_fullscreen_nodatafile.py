"""/s without a data file: exit code 1, no window shown, the system never told
that a screen saver runs."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check


def test():
    with harness.Session(1024, 768) as s:
        s.install()  # the saver alone, no .vyr beside it
        check(not any(s.sysdir.glob("*.vyr")), "a data file is left in the system directory")
        for switch in ("/s", "/S", "-s", "/x"):
            code, windows = s.run_watched(switch, timeout_ms=15000)
            check(code == 1, f"{switch}: exit code {code}, expected 1")
            check(not windows, f"{switch}: showed windows {windows}")
            check(not s.screensaver_running(), f"{switch}: the screen-saver-running flag is set")
            print(f"{switch}: exit 1, no window, flag clear")


harness.main(test)
