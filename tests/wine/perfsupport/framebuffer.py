"""Wine test support for the saver's drawing path: an X server whose screen can
be read at any moment from its frame-buffer file, without asking the server
(xwd asks it and takes tens of milliseconds), and small data file tools."""
import os
import struct
from pathlib import Path

import harness
from harness import check, wait_until


class FrameBufferSession(harness.Session):
    """A harness session whose Xvfb keeps its screen in a file (-fbdir), with a
    black root window (-br) where no window covers it."""

    def _start_xvfb(self):
        self.fbdir = self.scratch / "fb"
        self.fbdir.mkdir(exist_ok=True)
        self.xvfb, self.display = harness.start_x_server(
            ["Xvfb", "-screen", "0", f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-br", "-fbdir",
             str(self.fbdir)])
        screen = self.fbdir / "Xvfb_screen0"
        wait_until(screen.exists, 10, what="Xvfb's frame-buffer file")
        self.frame_buffer = FrameBuffer(screen)


class FrameBuffer:
    """The screen as Xvfb keeps it: an xwd image whose header is read once."""

    def __init__(self, path):
        # Unbuffered reads at an offset: a buffered file would serve old pixels.
        self.fd = os.open(path, os.O_RDONLY)
        head = os.pread(self.fd, 100, 0)
        fields = struct.unpack(">25I", head)
        if fields[0] > 4096:  # not big-endian after all
            fields = struct.unpack("<25I", head)
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        bits_per_pixel, self.stride, ncolors = fields[11], fields[12], fields[19]
        check(bits_per_pixel == 32 and self.stride >= self.width * 4,
              f"frame buffer of {bits_per_pixel} bits a pixel, {self.stride} bytes a line: expected 32-bit pixels")
        self.offset = header_size + ncolors * 12

    def row(self, y, left=0, right=None):
        """Pixels (x, y) for x in [left, right) as (r, g, b) tuples."""
        right = self.width if right is None else right
        raw = self.read_row(y, left, right)
        return [(raw[i + 2], raw[i + 1], raw[i]) for i in range(0, len(raw), 4)]

    def read_row(self, y, left=0, right=None):
        """Raw 32-bit pixels of a part of row y, blue in the low byte."""
        right = self.width if right is None else right
        return os.pread(self.fd, (right - left) * 4, self.offset + y * self.stride + left * 4)

    def close(self):
        os.close(self.fd)


def solid_bmp(path, rgb, w, h):
    """A 24-bit BMP of one colour."""
    stride = (w * 3 + 3) & ~3
    row = bytes((rgb[2], rgb[1], rgb[0])) * w + b"\0" * (stride - w * 3)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, stride * h, 2835, 2835, 0, 0)
    Path(path).write_bytes(b"BM" + struct.pack("<IHHI", 54 + stride * h, 0, 0, 54) + info + row * h)
    return Path(path)


def spoil_picture(vyr, index, count=64):
    """Overwrites the first `count` bytes of picture `index`'s payload in a data
    file, so that its decoder rejects it from then on."""
    with open(vyr, "r+b") as f:
        f.seek(1108 + 96 * index + 4)
        offset, size = struct.unpack("<II", f.read(8))
        f.seek(offset)
        f.write(b"\xab" * min(count, size))
