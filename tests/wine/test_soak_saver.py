"""Soak: 500 frames at interval 0 with every effect on leak nothing.

Two parts, both on a 640 x 480 screen with two pictures that alternate:

1. The engine of this build in a real window (soakprobe engine) for 500
   frames, with every GDI object it creates and deletes counted at the call:
   after the last frame the live bitmaps and memory DCs are what they were
   after the first ten, and the private bytes have not grown beyond a margin.
2. The real saver (/s) for as long as those 500 frames took: its kernel
   handles and windows (soakprobe handles, from the system's process list) and
   its private memory (from /proc of the Wine process that runs it) at the end
   are what they were a few seconds after its start.

GetGuiResources is a stub in Wine, so the GDI count of the real saver is the
engine's own, counted in part 1; the saver's window side makes no GDI objects
per frame (one window DC for the whole run).
"""
# wine-test: long
import re
import struct
import time
from pathlib import Path

import harness
from harness import check

WIDTH, HEIGHT = 640, 480
FRAMES = 500
# Private memory may move by allocator noise, never by a per-frame leak: 500
# frames that each lost one 640 x 480 frame bitmap would grow it by 600 MB.
MEMORY_MARGIN = 4 * 1024 * 1024
HANDLE_MARGIN = 2  # a thread handle of the timer or the sound may come and go


def solid_bmp(rgb, width, height):
    stride = (width * 3 + 3) & ~3
    row = bytes((rgb[2], rgb[1], rgb[0])) * width + b"\0" * (stride - width * 3)
    pixels = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 54) + info + pixels


def fields(line):
    return {k: v for k, v in re.findall(r"(\w+)=(\S+)", line)}


def linux_pid_of(prefix, name):
    """The Linux process that runs the Windows program `name` in this prefix."""
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            cmdline = (proc / "cmdline").read_bytes().decode("utf-8", "replace")
            if name.lower() not in cmdline.lower():
                continue
            environ = (proc / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environ:
            return int(proc.name)
    return None


def private_bytes(pid):
    """Memory the process has written that no other process shares (heap,
    stacks, copied pages), in bytes. Clean file pages are left out: how many of
    a DLL's pages count as private depends on which other Wine processes map the
    same file at that moment, not on what the saver holds."""
    text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    total = 0
    for key in ("Private_Dirty", "SwapPss"):
        m = re.search(rf"^{key}:\s+(\d+) kB", text, re.M)
        total += int(m.group(1)) * 1024 if m else 0
    return total


def test():
    with harness.Session(width=WIDTH, height=HEIGHT) as s:
        s.boot_services()
        probe = s.bin / "soakprobe.exe"
        check(probe.exists(), f"{probe} is not built")
        vyr = s.path("soak.vyr")
        # The pictures are written here so that their colours are exact.
        s.path("a.bmp").write_bytes(solid_bmp((200, 40, 40), 320, 240))
        s.path("b.bmp").write_bytes(solid_bmp((40, 60, 210), 200, 150))
        s.slidepack("create", vyr, "--interval", "0", "--size", "fit", "--order", "directory", "--effects", "all",
                    "--sound-off", s.path("a.bmp"), s.path("b.bmp"))
        s.install(vyr=vyr)
        data_file = s.win_sysdir + "\\slidesaver.vyr"

        # Part 1: the engine, GDI objects counted at the call.
        started = time.monotonic()
        lines = run_probe(s, probe, "engine", data_file, FRAMES, WIDTH, HEIGHT, timeout=900)
        took = time.monotonic() - started
        print("\n".join(lines))
        check(lines, "soakprobe printed nothing")
        report = {}
        for line in lines:
            word = line.split(" ", 1)[0]
            if word in ("first", "last", "after"):
                report[word] = fields(line)
        check(set(report) == {"first", "last", "after"}, f"soakprobe did not finish: {lines}")
        first, last, after = report["first"], report["last"], report["after"]
        check(int(last["shown"]) == FRAMES, f"{last['shown']} of {FRAMES} frames shown")
        for kind in ("bitmaps", "dcs", "windowdcs"):
            check(int(last[kind]) == int(first[kind]),
                  f"live {kind}: {first[kind]} after frame {first['frame']}, {last[kind]} after frame {FRAMES}")
        check(int(after["bitmaps"]) == 0 and int(after["dcs"]) == 0,
              f"the surface left {after['bitmaps']} bitmap(s) and {after['dcs']} DC(s) behind")
        grown = int(last["private"]) - int(first["private"])
        check(grown <= MEMORY_MARGIN, f"engine private bytes grew by {grown} over {FRAMES} frames")
        print(f"engine: {FRAMES} frames in {took:.1f} s, {last['created']} GDI objects made and deleted, "
              f"private bytes {int(first['private'])} -> {int(last['private'])}")

        # Part 2: the real saver for as long.
        proc = s.start("/s")
        try:
            window = s.find_saver_window(proc)
            check(window is not None, "no saver window")
            time.sleep(3)
            pid = harness.wait_until(lambda: linux_pid_of(s.prefix, "slidesaver.scr"), 10, what="the saver's process")

            def sample():
                """Handles and windows, and the highest private memory of a few
                looks over 3 s: one look may fall inside a frame, while its
                picture and payload are held, and the next between two frames."""
                lines = run_probe(s, probe, "handles", window.pid)
                h = fields(lines[0]) if lines else {}
                check("handles" in h, f"soakprobe handles {window.pid}: {lines}")
                memory = 0
                for _ in range(6):
                    memory = max(memory, private_bytes(pid))
                    time.sleep(0.5)
                return int(h["handles"]), int(h["windows"]), memory

            h0, w0, m0 = sample()
            deadline = time.monotonic() + max(took, 30)
            while time.monotonic() < deadline:
                check(proc.running(), f"the saver ended by itself (exit {proc.popen.returncode})")
                time.sleep(1)
            h1, w1, m1 = sample()
            print(f"saver: {took:.0f} s at interval 0: handles {h0} -> {h1}, windows {w0} -> {w1}, "
                  f"private bytes {m0} -> {m1}")
            check(h1 <= h0 + HANDLE_MARGIN, f"saver handles grew from {h0} to {h1}")
            check(w1 == w0, f"saver windows went from {w0} to {w1}")
            check(m1 - m0 <= MEMORY_MARGIN, f"saver private memory grew by {m1 - m0} bytes")
            s.key("space")
            code = proc.wait()
            check(code == 0, f"exit code {code} after the key")
        finally:
            proc.kill()


def run_probe(s, probe, *args, timeout=60):
    """Runs soakprobe.exe of this build; its output lines."""
    return s.run_program(probe, *args, timeout=timeout)[1]


harness.main(test)
