"""Broken data files through the real full-screen saver.

Each row of the table is a data file that breaks the layout in one way. The
saver runs on it with /s; the test watches the screen and the saver's windows
for a few seconds, closes any error box, presses a key and waits for the
process. Every row checks: no crash, no hang (the key ends the process within
a bounded time, exit code 0), an error box exactly where one is due, the
pictures that can be read are shown and the others skipped, and the data file
is byte for byte what it was.

Run one row with --only TEXT (rows whose name contains TEXT).

The bytes are written here, not by the authoring tool, because the tool
refuses to make most of these files.
"""
# wine-test: long
import os
import struct
import sys
import time
from pathlib import Path

import harness
from harness import check

SETTINGS_SIZE = 1096
COUNTS_AT = 1096
DIRECTORY_AT = 1108
ENTRY_SIZE = 96

WM_COMMAND = 0x0111
IDOK = 1

# Colours (r, g, b) of the generated pictures and of the background.
BACKGROUND = (16, 32, 48)
RED = (200, 40, 40)
BLUE = (40, 60, 210)
PICTURE_W, PICTURE_H = 40, 30

# At a 1 s interval the saver idles between pictures; a busy loop would not.
MAX_CPU_PERCENT = 40

# How long each row is watched before the key press, and how often.
WATCH_SECONDS = 4.0
WATCH_STEP = 0.4


def solid_bmp(rgb, width=PICTURE_W, height=PICTURE_H):
    """A 24-bit bottom-up BMP of one colour."""
    stride = (width * 3 + 3) & ~3
    row = bytes((rgb[2], rgb[1], rgb[0])) * width + b"\0" * (stride - width * 3)
    pixels = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def settings(sound_off=1, author_length=0):
    """Original size, 1 s interval, directory order, no effects (each picture at once)."""
    s = bytearray(SETTINGS_SIZE)
    r, g, b = BACKGROUND
    struct.pack_into("<iiiIi", s, 256, 1, 1, 1, r | g << 8 | b << 16, sound_off)
    # EffectFlags stay 0: the picture on screen is the whole picture after each frame.
    s[340] = author_length
    return s


def entry(offset, size, name, name_length=None):
    e = bytearray(ENTRY_SIZE)
    struct.pack_into("<Iii", e, 0, 0, offset, size)
    raw = name.encode("latin-1")
    e[12] = len(raw) if name_length is None else name_length
    e[13 : 13 + len(raw)] = raw
    return e


def data_file(items, image_count=None, sound_count=0, sound_off=1, author_length=0, patch=None):
    """items: [(name, payload)], pictures first then sounds. patch(entries, payload offsets)
    may change entries before they are written."""
    image_count = len(items) - sound_count if image_count is None else image_count
    head = settings(sound_off, author_length)
    head += struct.pack("<iii", image_count, 0, sound_count)
    at = DIRECTORY_AT + ENTRY_SIZE * len(items)
    entries, payloads = [], b""
    for name, payload in items:
        entries.append(entry(at, len(payload), name))
        payloads += payload
        at += len(payload)
    if patch:
        patch(entries)
    return bytes(head) + b"".join(entries) + payloads


def broken_bmp():
    """A BMP whose header claims 4000 x 3000 at 24 bits but holds a few rows."""
    good = solid_bmp(RED)
    b = bytearray(good[:200])
    struct.pack_into("<ii", b, 18, 4000, 3000)
    return bytes(b)


def noise(n, seed=7):
    out = bytearray()
    x = seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out.append(x >> 16 & 0xFF)
    return bytes(out)


def set_field(index, at, value):
    def patch(entries):
        struct.pack_into("<i", entries[index], at, value)

    return patch


def name_length(index, length):
    def patch(entries):
        entries[index][12] = length

    return patch


def table(jpeg):
    red, blue = solid_bmp(RED), solid_bmp(BLUE)
    good = [("red.bmp", red), ("blue.bmp", blue)]
    whole = data_file(good)
    huge = 0x7FFFFFFF
    # name, bytes, error box due, colours that must be seen, colours that must not
    rows = [
        ("good file (reference)", whole, False, {RED, BLUE}, set()),
        # Damage to the file as a whole (its settings, its counts, its directory's
        # extent) is reported in an error box, as any error of the form's
        # start is; the saver then shows no picture and still ends on a key.
        ("settings cut at 600 bytes", whole[:600], True, set(), {RED, BLUE}),
        ("counts cut at 1100 bytes", whole[:1100], True, set(), {RED, BLUE}),
        ("directory cut inside the first entry", whole[:DIRECTORY_AT + 40], True, set(), {RED, BLUE}),
        ("image count -7", data_file(good, image_count=-7), True, set(), {RED, BLUE}),
        ("image count 2^31-1", data_file(good, image_count=huge), True, set(), {RED, BLUE}),
        ("image count 200, entries past the end", data_file(good, image_count=200), True, set(), {RED, BLUE}),
        ("sound count 2^31-1", data_file(good, sound_count=huge, image_count=2), True, set(), {RED, BLUE}),
        ("sound count -3", data_file(good, sound_count=-3, image_count=2), True, set(), {RED, BLUE}),
        # An author text too long for its field reads cut to it: the saver never shows it.
        ("author URL length byte 255", data_file(good, author_length=255), False, {RED, BLUE}, set()),
        # Damage to one entry or its payload skips that picture, silently.
        ("payload offset past the end",
         data_file(good, patch=set_field(0, 4, len(whole) + 1000)), False, {BLUE}, {RED}),
        ("payload offset -5", data_file(good, patch=set_field(0, 4, -5)), False, {BLUE}, {RED}),
        ("payload size 2^31-1", data_file(good, patch=set_field(0, 8, huge)), False, {BLUE}, {RED}),
        ("payload size -1", data_file(good, patch=set_field(0, 8, -1)), False, {BLUE}, {RED}),
        ("file name length byte 200", data_file(good, patch=name_length(0, 200)), False, {BLUE}, {RED}),
        ("JPEG named .bmp", data_file([("photo.bmp", jpeg), ("blue.bmp", blue)]), False, {BLUE}, set()),
        ("broken BMP", data_file([("broken.bmp", broken_bmp()), ("blue.bmp", blue)]), False, {BLUE}, set()),
        ("every picture unreadable",
         data_file([("a.bmp", broken_bmp()), ("b.bmp", noise(3000))]), False, set(), {RED, BLUE}),
        ("MP3 that is noise", data_file(good + [("song.mp3", noise(8192))], sound_count=1, sound_off=0),
         True, {RED, BLUE}, set()),
    ]
    return rows


def centre_pixel(s):
    """(r, g, b) at the centre of the screen."""
    return s.screenshot().pixel(s.width // 2, s.height // 2)


def linux_pid_of(prefix, name):
    """The Linux process that runs the Windows program `name` in this prefix."""
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            if name.lower() not in (proc / "cmdline").read_bytes().decode("utf-8", "replace").lower():
                continue
            environ = (proc / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environ:
            return int(proc.name)
    raise harness.TestFailure(f"no process runs {name}")


def cpu_seconds(pid):
    """User and system CPU time of a Linux process, in seconds."""
    parts = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(parts[11]) + int(parts[12])) / os.sysconf("SC_CLK_TCK")


def close_enough(a, b):
    return all(abs(x - y) <= 6 for x, y in zip(a, b))


def error_boxes(s, pid):
    return [w for w in s.windows() if w.pid == pid and w.visible and w.cls == "#32770"]


def run_row(s, name, blob, box_due, must_see, must_not_see, sound_env, failures_so_far):
    vyr = s.path("row.vyr")
    vyr.write_bytes(blob)
    s.install(vyr=vyr)
    installed = s.system_file("slidesaver.vyr")
    proc = s.start("/s", env=sound_env)
    try:
        window = s.find_saver_window(proc)
        check(window is not None or not proc.running(), f"{name}: no saver window within 15 s")
        check(window is not None, f"{name}: the saver ended (exit {proc.popen.returncode}) without a window")
        seen, boxes = set(), []
        pid = linux_pid_of(s.prefix, "slidesaver.scr")
        cpu_start, watch_start = cpu_seconds(pid), time.monotonic()
        deadline = time.monotonic() + WATCH_SECONDS
        while time.monotonic() < deadline:
            check(proc.running(), f"{name}: the saver ended by itself (exit {proc.popen.returncode})")
            for box in error_boxes(s, window.pid):
                if box.hwnd not in [b.hwnd for b in boxes]:
                    boxes.append(box)
                # Boxes are closed as they come, so the next one can show; the
                # box's image stays on the screen until the next picture covers
                # it, so the watch goes on for its full length after each.
                s.post(box.hwnd, WM_COMMAND, IDOK, 0)
                deadline = max(deadline, time.monotonic() + WATCH_SECONDS)
            centre = centre_pixel(s)
            for colour in (RED, BLUE, BACKGROUND):
                if close_enough(centre, colour):
                    seen.add(colour)
            time.sleep(WATCH_STEP)
        # A saver that retries unreadable pictures without pause would use a whole core.
        cpu = (cpu_seconds(pid) - cpu_start) / (time.monotonic() - watch_start) * 100
        check(cpu <= MAX_CPU_PERCENT, f"{name}: the saver used {cpu:.0f} % of a core while it was watched")
        if box_due:
            check(boxes, f"{name}: no error box, one is due")
        else:
            check(not boxes, f"{name}: an error box appeared: {boxes}")
        for colour in must_see:
            check(colour in seen, f"{name}: colour {colour} never at the centre of the screen (saw {seen})")
        for colour in must_not_see:
            check(colour not in seen, f"{name}: colour {colour} at the centre, it should be skipped")
        # Any box still up is closed before the key, which goes to the saver.
        for box in error_boxes(s, window.pid):
            s.post(box.hwnd, WM_COMMAND, IDOK, 0)
        s.key("space")
        code = proc.wait()
        check(code == 0, f"{name}: exit code {code} after the key, expected 0")
        check(installed.read_bytes() == blob, f"{name}: the data file changed")
        print(f"{name}: ok (seen {sorted(seen)}, {len(boxes)} error box(es), {cpu:.1f} % CPU)")
    finally:
        proc.kill()


def test():
    with harness.Session() as s:
        s.boot_services()
        jpeg_path = s.path("photo.jpg")
        s.slidepack("picture", jpeg_path, "--size", f"{PICTURE_W}x{PICTURE_H}")
        jpeg = jpeg_path.read_bytes()

        # A wave device that writes to a file, so that the sound rows really open the MP3.
        home = s.path("home")
        home.mkdir()
        (home / ".asoundrc").write_text(
            'pcm.!default {\n type file\n slave.pcm "null"\n file "%s"\n format "wav"\n}\n'
            % s.path("capture.wav"))
        sound_env = {"HOME": str(home)}

        only = sys.argv[sys.argv.index("--only") + 1] if "--only" in sys.argv else ""
        failures = []
        for name, blob, box_due, must_see, must_not_see in table(jpeg):
            if only not in name:
                continue
            try:
                run_row(s, name, blob, box_due, must_see, must_not_see, sound_env, failures)
            except harness.TestFailure as e:
                print(f"FAIL {e}")
                failures.append(str(e))
        # No data file at all: exit code 1 at once, no window.
        s._clean_system_dir()
        s.install()
        code, windows = s.run_watched("/s", timeout_ms=15000)
        if code != 1 or windows:
            failures.append(f"no data file: exit {code}, windows {windows}; expected 1 and none")
        check(not failures, f"{len(failures)} row(s) failed: " + "; ".join(failures))


harness.main(test)
