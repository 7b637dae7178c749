"""The window DC surface: partial copies from DIB-section frames (BitBlt) and
from plain-memory frames (SetDIBitsToDevice) put every pixel where the copy
says, read back from a real window."""
import harness
from harness import check


def test():
    with harness.Session(width=640, height=480) as s:
        program = s.bin / "enginewin.exe"
        check(program.exists(), f"{program} is not built")
        proc = s.start("copies", program=str(program))
        code = proc.wait(120)
        out = proc.output()
        print(out.strip())
        check(code == 0 and "copies_ok=1" in out, f"enginewin copies exit code {code}: {out}")


harness.main(test)
