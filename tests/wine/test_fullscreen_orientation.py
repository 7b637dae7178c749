"""/s with a camera photo stored sideways: a JPEG whose Exif block says
"turn 90 degrees clockwise" is shown upright by the real saver, placed by its
upright size, pixel for pixel as the native engine renders it."""
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check
import fullscreen_support as fs


def tag_orientation(path, value):
    """Inserts an APP1 Exif segment (big-endian TIFF, one directory entry:
    orientation `value`) right after the JPEG's start-of-image marker."""
    data = Path(path).read_bytes()
    check(data[:2] == b"\xff\xd8", f"{path} is not a JPEG")
    tiff = b"MM" + struct.pack(">HI", 42, 8) + struct.pack(">H", 1)
    tiff += struct.pack(">HHIHH", 0x0112, 3, 1, value, 0) + struct.pack(">I", 0)
    body = b"Exif\0\0" + tiff
    Path(path).write_bytes(data[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + data[2:])


def test():
    with harness.Session(1024, 768) as s:
        fs.warm_up(s)
        # Stored 613 x 411, red growing to the right and green downwards;
        # upright it is 411 x 613, red growing downwards and green to the left.
        (photo,) = fs.make_pictures(s, [("sideways.jpg", "613x411", "gradient")])
        tag_orientation(photo, 6)
        # --as-is: stored with its tag, as a data file made elsewhere holds it
        # (slidepack would otherwise turn it upright itself).
        vyr = fs.make_vyr(s, "turned.vyr", [photo], "--as-is", "--interval", "30", "--size", "original",
                          "--background", "#204060")
        expected = fs.render_frame(s, vyr, "1024x768")
        # Placed by the upright size: trunc(306.5) and trunc(77.5) pixels of margin.
        left, top, right, bottom = 306, 77, 1024 - 306, 768 - 77
        background = (0x20, 0x40, 0x60)
        check(expected.pixel(left - 1, top + 10) == background and expected.pixel(left, top) != background,
              "the rendered frame does not place the picture by its upright size")
        check(expected.pixel(left, bottom) == background and expected.pixel(right - 1, bottom - 1) != background,
              "the rendered frame does not place the picture by its upright size")
        tl, tr = expected.pixel(left + 5, top + 5), expected.pixel(right - 6, top + 5)
        bl = expected.pixel(left + 5, bottom - 6)
        check(tl[0] < 40 and bl[0] > 215, f"red does not grow downwards: top left {tl}, bottom left {bl}")
        check(tl[1] > 215 and tr[1] < 40, f"green does not grow to the left: top left {tl}, top right {tr}")

        s.install(vyr=vyr)
        proc = fs.start_saver(s, "/s")
        fs.wait_saver_window(s)
        fs.wait_for_pixels(s, expected, 0, 0, timeout=30)
        s.key("space")
        code = proc.wait()
        check(code == 0, f"exit code {code} after the key, expected 0")
        print(f"orientation 6: shown upright at ({left}, {top}, {right}, {bottom}) as rendered; exit 0")


harness.main(test)
