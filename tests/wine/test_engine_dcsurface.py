"""The window DC surface: partial copies from DIB-section frames (BitBlt) and
from plain-memory frames (SetDIBitsToDevice) put every pixel where the copy
says, read back from a real window."""
import subprocess

import harness
from harness import check


def test():
    with harness.Session(width=640, height=480) as s:
        program = s.bin / "enginewin.exe"
        check(program.exists(), f"{program} is not built")
        r = subprocess.run([s.wine, str(program), "copies"], env=s.env(), capture_output=True, timeout=120)
        out = r.stdout.decode("utf-8", "replace")
        print(out.strip())
        check(r.returncode == 0 and "copies_ok=1" in out, f"enginewin copies exit code {r.returncode}: {out}")


harness.main(test)
