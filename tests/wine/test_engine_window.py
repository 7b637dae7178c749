"""The engine in a real window: each frame that enginewin.exe's saver thread
draws through its window DC (read back from the DC and captured from the X
screen) equals, pixel for pixel, the frame slidepack render draws natively
from the same data file; with frames in DIB sections (BitBlt) and in plain
memory (SetDIBitsToDevice)."""
import time

import harness
from harness import check

WIDTH, HEIGHT = 800, 600
FRAMES = 3


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def differences(a, b):
    """(count, first (x, y)) of the pixels where two captures differ."""
    count, first = 0, None
    for y in range(HEIGHT):
        ra, rb = a.region(0, y, WIDTH, y + 1), b.region(0, y, WIDTH, y + 1)
        if ra == rb:
            continue
        for x in range(WIDTH):
            if ra[3 * x : 3 * x + 3] != rb[3 * x : 3 * x + 3]:
                count += 1
                first = first or (x, y)
    return count, first


def compare(s, what, got, expected, n):
    check(got.width >= WIDTH and got.height >= HEIGHT, f"frame {n}: {what} is {got.width}x{got.height}")
    count, first = differences(got, expected)
    if count:
        got.save_png(s.path(f"{what}{n}.png"), (0, 0, WIDTH, HEIGHT))
        expected.save_png(s.path(f"render{n}.png"))
        check(False, f"frame {n}: {what} differs from slidepack render in {count} pixels, first at {first}: "
                     f"{got.pixel(*first)} instead of {expected.pixel(*first)} (pictures in {s.scratch})")
    print(f"frame {n}: {what} equals slidepack render's frame ({WIDTH}x{HEIGHT})")


def test():
    with harness.Session(width=WIDTH, height=HEIGHT) as s:
        program = s.bin / "enginewin.exe"
        check(program.exists(), f"{program} is not built")
        # Own size centred with the 79-pixel margins, a bitmap of the screen's
        # size, and a JPEG larger than the screen (squeezed, reduced-scale decode).
        s.slidepack("picture", s.path("a.jpg"), "--size", "640x480")
        s.slidepack("picture", s.path("b.bmp"), "--size", "800x600", "--kind", "checker")
        s.slidepack("picture", s.path("c.jpg"), "--size", "1700x1300", "--kind", "caption")
        vyr = s.path("engine.vyr")
        s.slidepack("create", vyr, "--order", "directory", "--interval", "1", "--effects", "all",
                    "--background", "#203040", s.path("a.jpg"), s.path("b.bmp"), s.path("c.jpg"))
        s.slidepack("render", vyr, "--size", f"{WIDTH}x{HEIGHT}", "--frames", FRAMES, s.path("render"))
        for mode in ("dib", "memory"):
            run(s, program, vyr, mode)


def settled_screen(s, expected, timeout=10):
    """The screen once it shows `expected`, or the last look after `timeout` s:
    Wine brings a window's drawing to the X server when it flushes the window's
    surface, shortly after the frame's ready mark."""
    deadline = time.monotonic() + timeout
    while True:
        shot = s.screenshot()
        if differences(shot, expected)[0] == 0 or time.monotonic() >= deadline:
            return shot
        time.sleep(0.1)


def result(out):
    # enginewin's report, from its file: the stdout pipe can stay open behind
    # Wine's background processes.
    path = out / "result.txt"
    return path.read_text(errors="replace") if path.exists() else "(no report)"


def run(s, program, vyr, mode):
    out = s.path(f"out-{mode}")
    out.mkdir()
    proc = s.start("show", windows_path(vyr), FRAMES, windows_path(out), mode, program=str(program))
    for n in range(1, FRAMES + 1):
        harness.wait_until(lambda: (out / f"ready{n}").exists() or not proc.running(), 60,
                           what=f"frame {n} in the window ({mode})")
        check(proc.running(), f"enginewin ({mode}) ended early: {result(out)}")
        expected = harness.read_bmp(s.path(f"render{n:03d}.bmp"))
        compare(s, f"screen-{mode}", settled_screen(s, expected), expected, n)
        compare(s, f"window-{mode}", harness.read_bmp(out / f"window{n}.bmp"), expected, n)
        (out / f"ack{n}").write_text("ok\n")
    code = proc.wait(60)
    output = result(out)
    check(code == 0 and "finished=1" in output, f"enginewin ({mode}) exit code {code}: {output}")
    for line in output.splitlines():
        f = harness.parse_fields(line)
        if int(f.get("frame", "1")) > 1:
            # 800 wide: 101 steps of 2 ms, so about 202 ms of effect in each.
            print(f"{mode}: frame {f['frame']}: pause, compose and effect took {f.get('ms')} ms")
    print(f"{mode}: the saver thread finished after the stop request")


harness.main(test)
