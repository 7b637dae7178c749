"""Modes that must do nothing: end at once, exit code 0, no window."""
import time

import harness
from harness import check


def test():
    with harness.Session() as s:
        s.install()
        for args in (["/a", "1234"], ["/p", "abc"], ["/p", "0"], ["/P", "$0"]):
            started = time.monotonic()
            code, windows = s.run_watched(*args, timeout_ms=15000)
            took = time.monotonic() - started
            check(code == 0, f"{args}: exit code {code}, expected 0")
            check(not windows, f"{args}: showed windows {windows}")
            print(f"{' '.join(args)}: exit 0 after {took:.2f} s, no window")


harness.main(test)
