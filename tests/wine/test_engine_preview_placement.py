"""A preview box larger than 300 pixels but smaller than the screen (a 152 x 112
box at 200 % scaling, 304 x 224 physical pixels): the Windows build of the
engine, run as slidepack.exe render under Wine, shows a picture larger than
the screen whole, shrunk into the box, and draws the same frame as the native
engine."""
import harness
from harness import check

BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255), (255, 0, 0), (0, 0, 255),
        (0, 0, 0)]
WIDTH, HEIGHT = 304, 224


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def test():
    with harness.Session() as s:
        exe = s.bin / "slidepack.exe"
        check(exe.exists(), f"{exe} is not built")
        picture = s.path("bars.jpg")
        s.slidepack("picture", picture, "--size", "4032x3024", "--kind", "bars")
        vyr = s.path("bars.vyr")
        s.slidepack("create", vyr, "--interval", "30", picture)
        args = ["render", None, "--size", f"{WIDTH}x{HEIGHT}", "--screen", "1024x768", "--frames", "1", None]

        native = s.path("native-")
        args[1], args[-1] = vyr, native
        s.slidepack(*args)
        expected = harness.read_bmp(f"{native}001.bmp")

        wine = s.path("wine-")
        args[1], args[-1] = windows_path(vyr), windows_path(wine)
        proc = s.start(*args, program=str(exe))
        code = proc.wait(120)
        check(code == 0, f"slidepack.exe render: exit code {code}: {proc.output()}")
        got = harness.read_bmp(f"{wine}001.bmp")
        check((got.width, got.height) == (WIDTH, HEIGHT), f"frame of {got.width}x{got.height}")

        # All eight bars across the box, each about 38 pixels wide.
        for k, colour in enumerate(BARS):
            x = WIDTH * (2 * k + 1) // 16
            p = got.pixel(x, HEIGHT // 2)
            check(all(abs(a - b) <= 24 for a, b in zip(p, colour)), f"bar {k} at x={x}: {p}, expected {colour}")
        check(got.region(0, 0, WIDTH, HEIGHT) == expected.region(0, 0, WIDTH, HEIGHT),
              "the Windows build's frame differs from the native one")
        print(f"{WIDTH}x{HEIGHT} on a 1024x768 screen: all eight bars of a 4032x3024 picture, as natively")


harness.main(test)
