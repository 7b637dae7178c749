"""What the settings-dialog tests share: data files built byte by byte from the
record layout, the configdriver program, and reading the dialog's controls.

The data files are made here rather than with the authoring tool so that the
expected bytes after an Apply are worked out independently of the program:
the test patches the fields that the dialog writes into the bytes it made.
"""

import contextlib
import json
import os
import shutil
import struct
import subprocess

import harness
from harness import TestFailure, check, wait_until

CAPTION = "Screen Saver Settings"

# Control ids of the dialog (as the program assigns them).
PAGES, SHEET1, SHEET2, BEVEL, OK, CANCEL, APPLY = 101, 102, 103, 104, 105, 106, 107
GROUP1, LABEL7, SPIN, LABEL8, LABEL9, COMBO = 110, 111, 112, 113, 114, 115
GROUP2, FIRST_EFFECT = 120, 121
GROUP3, STATIC4, NORMALIZE, RANDOMIZE = 140, 141, 142, 143
GROUP4, STATIC1, SOUND_ON, SOUND_OFF = 150, 151, 152, 153
GROUP5, STATIC2, STATIC3, STATIC5, ED_URL, ED_COMPANY, ED_COPYRIGHT = 160, 161, 162, 163, 164, 165, 166
LABEL1, LABEL2, LABEL3, LABEL4 = 167, 168, 169, 170
SPIN_BUTTONS = 180
COMBO_EDIT = 1001  # the edit field that a drop-down combo box makes for itself

HIDDEN_EFFECTS = (0, 1, 6, 7)  # BlindHorizental, BlindVertical, ZoomIn, ZoomOut

# Record offsets.
IMAGE_SIZE, INTERVAL, SEQUENCE, BACKGROUND, SOUND_OFF_AT, FLAGS = 256, 260, 264, 268, 272, 276
URL, COMPANY, COPYRIGHT = 340, 591, 842

WS_SYSMENU, WS_THICKFRAME, WS_CAPTION = 0x00080000, 0x00040000, 0x00C00000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_BORDER, WS_DLGFRAME = 0x00020000, 0x00010000, 0x00800000, 0x00400000
WS_TABSTOP, WS_GROUP = 0x00010000, 0x00020000
WS_EX_CONTROLPARENT = 0x00010000
VK_RIGHT, VK_UP, VK_DOWN = 0x27, 0x26, 0x28


def settings_record(image_size=1, interval=5, sequence=1, background=0x00336699, sound_off=0, flags=None,
                    url=b"http://example.invalid/saver", company=b"Company & Sons", copyright=b"(c) 1999"):
    """A 1096-byte record whose uninterpreted bytes are all recognisable."""
    rec = bytearray(1096)
    rec[0:256] = bytes(255 - i for i in range(256))
    struct.pack_into("<iiiIi", rec, IMAGE_SIZE, image_size, interval, sequence, background, sound_off)
    struct.pack_into("<16i", rec, FLAGS, *(flags if flags is not None else [1] * 16))
    for offset, text in ((URL, url), (COMPANY, company), (COPYRIGHT, copyright)):
        rec[offset] = len(text)
        rec[offset + 1 : offset + 1 + len(text)] = text
    rec[URL + 200] = 0x5A  # a byte after the text, carried through
    rec[1093:1096] = b"\xa1\xb2\xc3"
    return rec


def data_file(record):
    """The record, counts for two pictures and a sound, their directory and payloads."""
    names = [b"one.bmp", b"two.jpg", b"song.wav"]
    payloads = [bytes([0x40 + i]) * (37 + 11 * i) for i in range(3)]
    out = bytearray(record)
    out += struct.pack("<iii", 2, 0x12345678, 1)
    offset = 1108 + 96 * len(names)
    for i, (name, payload) in enumerate(zip(names, payloads)):
        entry = bytearray(96)
        struct.pack_into("<Iii", entry, 0, 0xCAFE0000 + i, offset, len(payload))
        entry[12] = len(name)
        entry[13 : 13 + len(name)] = name
        out += entry
        offset += len(payload)
    for payload in payloads:
        out += payload
    return bytes(out)


def patched(data, **fields):
    """`data` with the record fields the dialog writes set to new values."""
    out = bytearray(data)
    offsets = {"image_size": IMAGE_SIZE, "interval": INTERVAL, "sequence": SEQUENCE, "sound_off": SOUND_OFF_AT}
    for name, value in fields.items():
        if name == "flags":
            for k, flag in value.items():
                struct.pack_into("<i", out, FLAGS + 4 * k, flag)
        else:
            struct.pack_into("<i", out, offsets[name], value)
    return bytes(out)


def int_at(data, offset):
    return struct.unpack_from("<i", data, offset)[0]


class Dialog:
    """One run of the saver's settings dialog (/c, or no argument) and the
    configdriver that works it."""

    def __init__(self, session, *args):
        self.s = session
        self.process = session.start(*args)
        wait_s = harness.FIRST_WINDOW_S
        lines = self.driver("wait", wait_s * 1000, timeout=wait_s + 20)
        fields = harness.parse_fields(lines[0]) if lines else {}
        if fields.get("hwnd", "0") == "0":
            raise TestFailure(f"no window {CAPTION!r} within {wait_s} s")
        self.hwnd = int(fields["hwnd"])
        self.pid = int(fields["pid"])

    def driver(self, *args, timeout=30):
        return self.s.run_program(self.s.bin / "configdriver.exe", *args, timeout=timeout)[1]

    def dump(self, required=True):
        """The dialog and its controls by id ("form" for the dialog itself);
        None when nothing could be read and `required` is false."""
        rows = [json.loads(l) for l in self.driver("dump", self.hwnd) if l.startswith("{")]
        if not rows or rows[0]["depth"] != 0:
            if not required:
                return None
            check(self.process.running(), f"the saver ended (exit code {self.process.popen.poll()})")
            raise TestFailure("the dialog's dump is empty")
        return {"form": rows[0], **{r["id"]: r for r in rows[1:]}}

    def tab_order(self):
        for line in self.driver("tab-order", self.hwnd):
            if line.startswith("{"):
                return json.loads(line)["tab_order"]
        raise TestFailure("no tab order")

    def do(self, command, *args):
        lines = self.driver(command, self.hwnd, *args)
        check(lines and lines[-1].startswith("ok=1"), f"configdriver {command} {args}: {lines}")

    def click(self, control):
        self.do("click", control)

    def set_text(self, control, text):
        self.do("settext", control, text)

    def select(self, control, index):
        self.do("select", control, index)

    def key(self, control, vk):
        self.do("key", control, vk)

    def updown(self, delta):
        self.do("updown", delta)

    def wait_for(self, predicate, what, timeout=10):
        """Polls the dialog's dump until predicate(dump) holds; returns that dump."""
        def ready():
            d = self.dump(required=False)
            return d if d is not None and predicate(d) else None

        try:
            return wait_until(ready, timeout, 0.1, what)
        except TestFailure:
            check(self.process.running(), f"the saver ended (exit code {self.process.popen.poll()}) before {what}")
            raise

    def message_box(self, timeout_ms=10000):
        """Waits for the dialog's error box, presses its OK; returns (caption, text, owner)."""
        lines = self.driver("msgbox", self.pid, timeout_ms, timeout=timeout_ms / 1000 + 30)
        check(lines and lines[0].startswith("found=1"), f"no message box within {timeout_ms} ms: {lines}")
        first = harness.parse_fields(lines[0])
        text = lines[1][len("text="):] if len(lines) > 1 else ""
        return first.get("caption", ""), text, int(first.get("owner", "0"))

    def no_message_box(self):
        lines = self.driver("no-msgbox", self.pid)
        return bool(lines) and lines[0].startswith("found=0")

    def exit_code(self, timeout=15):
        return self.process.wait(timeout)


def checked(dump, control):
    return dump[control]["check"] == 1


def effects(dump):
    return [checked(dump, FIRST_EFFECT + k) for k in range(16)]


def stamp(path):
    st = os.stat(path)
    return st.st_size, st.st_mtime_ns



def grab_screen(session):
    """The whole screen as a harness.Screen."""
    return session.screenshot()


def driver_layout(s, dpi):
    """The real dialog laid out at `dpi` in the configdriver's own process: (form,
    controls by id, keyboard order)."""
    _, lines = s.run_program(s.bin / "configdriver.exe", "layout", dpi, timeout=60)
    rows = [json.loads(l) for l in lines if l.startswith("{")]
    check(rows and rows[0].get("depth") == 0, f"layout {dpi} printed no dialog")
    order = next((r["tab_order"] for r in rows if "tab_order" in r), None)
    controls = {r["id"]: r for r in rows[1:] if "id" in r}
    return rows[0], controls, order


DESKTOP = r"HKCU\Control Panel\Desktop"


def restart_wineserver(s):
    """The system DPI is read when the wineserver starts. The new server is a
    persistent one with no pipe of ours, like the session's first: a server
    that a later wine run started would hold that run's output pipe open."""
    server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    for flag in ("-k", "-w", "-p"):
        subprocess.run([server, flag], env=s.env(), timeout=60, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def log_pixels(s):
    r = subprocess.run([s.wine, "reg", "query", DESKTOP, "/v", "LogPixels"], env=s.env(), capture_output=True,
                       timeout=60)
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "LogPixels":
            return int(parts[2], 0)
    return None


@contextlib.contextmanager
def system_dpi(s, dpi):
    """The system set to `dpi` for the programs started inside; set back after."""
    previous = log_pixels(s)
    try:
        s.reg_set(DESKTOP, "LogPixels", "REG_DWORD", dpi)
        restart_wineserver(s)
        yield
    finally:
        if previous is None:
            s.reg_delete(DESKTOP, "LogPixels")
        else:
            s.reg_set(DESKTOP, "LogPixels", "REG_DWORD", previous)
        restart_wineserver(s)
