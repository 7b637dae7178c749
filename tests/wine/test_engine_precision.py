"""Placement margins in extended precision under Wine: 640 x 480 on an
800 x 600 screen gives a margin of 79, not 80, on the main thread and on a
thread started the way the saver thread is."""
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
    with harness.Session(width=800, height=600) as s:
        program = s.bin / "enginewin.exe"
        check(program.exists(), f"{program} is not built")
        code, out = run_program(s, program, "precision")
        print(out.strip())
        fields = {}
        for line in out.splitlines():
            fields.update(harness.parse_fields(line))
        check(code == 0, f"enginewin precision exit code {code}: {out}")
        check(fields.get("main_margin") == "79", f"main thread margin {fields.get('main_margin')}")
        check(fields.get("thread_margin") == "79", f"saver-style thread margin {fields.get('thread_margin')}")
        check(fields.get("thread_top") == "59", f"saver-style thread top {fields.get('thread_top')}")
        check(fields.get("extended") == "1", "long double arithmetic does not carry a 64-bit mantissa")


harness.main(test)
