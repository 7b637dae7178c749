"""Placement margins in extended precision under Wine: 640 x 480 on an
800 x 600 screen gives a margin of 79, not 80, on the main thread and on a
thread started the way the saver thread is."""
import harness
from harness import check


def test():
    with harness.Session(width=800, height=600) as s:
        program = s.bin / "enginewin.exe"
        check(program.exists(), f"{program} is not built")
        proc = s.start("precision", program=str(program))
        code = proc.wait(120)
        out = proc.output()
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
