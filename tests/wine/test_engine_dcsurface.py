"""The window DC surface: partial copies from DIB-section frames (BitBlt) and
from plain-memory frames (SetDIBitsToDevice) put every pixel where the copy
says, read back from a real window."""
import subprocess

import harness
from harness import check


def run_program(s, program, *args):
    """Exit code and output of a Windows program. The output goes through a
    file, not a pipe: Wine's own background processes inherit the handle and
    would hold a pipe open long after the program has ended."""
    log = s.path(f"{program.stem}-{'-'.join(args)}.txt")
    with open(log, "wb") as out:
        p = subprocess.Popen([s.wine, str(program), *args], env=s.env(), stdout=out,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            code = p.wait(timeout=120)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait(timeout=10)
            raise harness.TestFailure(f"{program.name} {' '.join(args)} did not end within 120 s")
    return code, log.read_text(errors="replace")


def test():
    with harness.Session(width=640, height=480) as s:
        program = s.bin / "enginewin.exe"
        check(program.exists(), f"{program} is not built")
        code, out = run_program(s, program, "copies")
        print(out.strip())
        check(code == 0 and "copies_ok=1" in out, f"enginewin copies exit code {code}: {out}")


harness.main(test)
