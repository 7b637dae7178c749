"""Runs the real saver under Wine on an Xvfb display of its own.

A test script does:

    import harness
    with harness.Session() as s:          # parses --arch/--build/--native
        vyr = s.path("test.vyr")
        s.slidepack("create", vyr, "--interval", 1, picture)
        s.install(vyr=vyr)
        proc = s.start("/s")
        win = s.wait_window("Full Screen - Screen Saver Window ")
        ...
    # Xvfb, wineserver and every process the session started are gone here.

Every wait is bounded; a failed check raises TestFailure, which `main()`
turns into exit code 1 (77 for harness.Skip).

Each session runs in a Wine prefix of its own, copied from one prepared prefix
(`build/wineprefix-template`, or the folder SV_WINEPREFIX names), so that
sessions can run side by side: own wineserver, own system directory, own
registry, own X display and scratch folder.
"""

import argparse
import ctypes
import fcntl
import select
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path, PureWindowsPath

REPO = Path(__file__).resolve().parents[2]
SAVER_CAPTION = "Full Screen - Screen Saver Window "

WINE = {"i686": "/usr/lib/wine/wine", "x86_64": "/usr/lib/wine/wine64"}
SYSDIR = {"i686": "syswow64", "x86_64": "system32"}


def _start_programs_unrandomised():
    """Debian's Wine has no preloader, which would keep the addresses a Windows
    program needs free before anything else is mapped. Its 64-bit loader sits at
    0x7d000000, and the kernel puts a 64-bit program's heap anywhere in the 1 GiB
    above it: now and then (measured: heaps from 0x7d3cf000 to 0xbb745000) on
    0x7ffe0000, the shared user data page, and Wine ends the program it is
    starting with exit code 1 ("failed to map the shared user data: c0000018").
    Without address randomisation the heap follows the loader. The personality
    is inherited, so it holds for every program the tests start, and theirs."""
    addr_no_randomize = 0x0040000
    libc = ctypes.CDLL(None, use_errno=True)
    current = libc.personality(0xFFFFFFFF)
    if current == -1 or libc.personality(current | addr_no_randomize) == -1:
        # A sandbox may refuse it; the tests still run, with that rare failure.
        print(f"note: address randomisation stays on for Wine: {os.strerror(ctypes.get_errno())}",
              file=sys.stderr)


_start_programs_unrandomised()

# The prefix every session's prefix is copied from.
TEMPLATE = Path(os.environ.get("SV_WINEPREFIX") or REPO / "build" / "wineprefix-template")
TEMPLATE_MARKER = ".slidesaver-ready"
# Wine's own program files of a prefix: large, never written once the prefix
# is made, so a session's copy links them instead of copying 1.3 GB.
MODULE_SUFFIXES = {".dll", ".exe", ".sys", ".drv", ".ocx", ".acm", ".cpl", ".tlb", ".ds", ".nls", ".ax",
                   ".vxd", ".mod", ".icm", ".tsp", ".msstyles", ".dll16", ".drv16", ".exe16", ".mod16"}

# Bounds of a session's start on a loaded two-core machine, in seconds: the
# first start of a prefix brings up wineserver, services.exe, winedevice and
# plugplay (about 3 s idle, 20 s and more under load), and the first program of
# an architecture maps that architecture's system libraries and starts the
# desktop process.
BOOT_TIMEOUT = 120
FIRST_PROGRAM_TIMEOUT = 90


class TestFailure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


# How long a program started under Wine may take to show its first window. On
# a quiet machine it is well under a second; a loaded two-core machine running
# other Wine sessions beside this one was seen to need over 20 s.
FIRST_WINDOW_S = 60
# How long such a program may take to end once it has been told to: well under
# a second on a quiet machine, over 15 s seen on a loaded two-core one.
PROGRAM_END_S = 60


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Polls predicate until it returns a true value; that value is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TestFailure(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


def wine_env(prefix, **extra):
    env = dict(os.environ)
    # Wine's error messages only: a program that Wine itself ends says why.
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all,err+all", WINEDLLOVERRIDES="mscoree,mshtml=",
               WINEARCH="win64")
    env.update(extra)
    return env


def wineserver():
    return shutil.which("wineserver") or "/usr/lib/wine/wineserver64"


def prepare_prefix(prefix=TEMPLATE):
    """Makes the prepared prefix once; sessions running at the same time wait
    for the one that makes it (a lock file beside it)."""
    prefix = Path(prefix)
    if (prefix / TEMPLATE_MARKER).exists():
        return prefix
    prefix.parent.mkdir(parents=True, exist_ok=True)
    with open(prefix.parent / (prefix.name + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (prefix / TEMPLATE_MARKER).exists():
            return prefix
        prefix.mkdir(parents=True, exist_ok=True)
        started = time.monotonic()
        try:
            subprocess.run([WINE["x86_64"], "wineboot", "-i"], env=wine_env(prefix), timeout=300,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run([wineserver(), "-w"], env=wine_env(prefix), timeout=300, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"making the Wine prefix {prefix} took more than 300 s")
        check((prefix / "drive_c" / "windows" / "syswow64").is_dir(), f"wineboot made no syswow64 in {prefix}")
        (prefix / TEMPLATE_MARKER).write_text("ok\n")
        print(f"prepared Wine prefix {prefix} in {time.monotonic() - started:.1f} s")
    return prefix


def copy_prefix(template, target):
    """A prefix of one session's own: Wine's program files hard-linked (copied
    when the two folders lie on different file systems), everything else,
    the registry among it, copied."""

    def link_or_copy(src, dst):
        if Path(src).suffix.lower() in MODULE_SUFFIXES:
            try:
                os.link(src, dst)
                return dst
            except OSError:
                pass
        return shutil.copy2(src, dst)

    shutil.copytree(template, target, symlinks=True, copy_function=link_or_copy,
                    ignore=shutil.ignore_patterns(TEMPLATE_MARKER))


def parse_fields(line):
    """key=value pairs of one helper output line; caption= takes the rest."""
    fields = {}
    m = re.search(r"\bcaption=(.*)$", line)
    if m:
        fields["caption"] = m.group(1)
        line = line[: m.start()]
    for key, value in re.findall(r"(\w+)=(\S*)", line):
        fields[key] = value
    return fields


class Window:
    def __init__(self, fields):
        self.hwnd = int(fields["hwnd"])
        self.left, self.top = int(fields["left"]), int(fields["top"])
        self.right, self.bottom = int(fields["right"]), int(fields["bottom"])
        self.style = int(fields["style"], 16)
        self.exstyle = int(fields["exstyle"], 16)
        self.visible = fields["visible"] == "1"
        self.pid = int(fields["pid"])
        self.cls = fields.get("class", "")
        self.caption = fields.get("caption", "")

    @property
    def rect(self):
        return (self.left, self.top, self.right, self.bottom)

    def __repr__(self):
        return f"Window({self.hwnd:#x}, {self.rect}, {self.caption!r})"


class Screen:
    """One screen capture: width, height and 4 bytes a pixel, blue first."""

    def __init__(self, width, height, data, stride):
        self.width, self.height, self.data, self.stride = width, height, data, stride

    def pixel(self, x, y):
        """(r, g, b) at x, y."""
        o = y * self.stride + x * 4
        b, g, r = self.data[o], self.data[o + 1], self.data[o + 2]
        return (r, g, b)

    def region(self, left, top, right, bottom):
        """Rows of (r, g, b) of a rectangle, as bytes r,g,b,r,g,b..."""
        out = bytearray()
        for y in range(top, bottom):
            row = self.data[y * self.stride + left * 4 : y * self.stride + right * 4]
            for i in range(0, len(row), 4):
                out += bytes((row[i + 2], row[i + 1], row[i]))
        return bytes(out)

    def save_png(self, path, box=None):
        left, top, right, bottom = box or (0, 0, self.width, self.height)
        rgb = self.region(left, top, right, bottom)
        w = right - left
        raw = b"".join(b"\0" + rgb[y * w * 3 : (y + 1) * w * 3] for y in range(bottom - top))
        write_png(path, w, bottom - top, raw)


def write_png(path, width, height, raw_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw_rows, 6)) + chunk(b"IEND", b"")
    Path(path).write_bytes(png)


def parse_xwd(blob):
    """A ZPixmap xwd dump of a true-colour screen, 24 or 32 bits a pixel."""
    header_size = struct.unpack(">I", blob[0:4])[0]
    fields = struct.unpack(">25I", blob[:100])
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise TestFailure(f"xwd gave {bits_per_pixel} bits per pixel; the harness reads 24 and 32")
    offset = header_size + ncolors * 12
    data = blob[offset : offset + bytes_per_line * height]
    # xwd sometimes labels 4-byte pixels as 24 bits a pixel; the line length tells.
    step = bytes_per_line // width if width and bytes_per_line // width in (3, 4) else bits_per_pixel // 8
    if step == 4 and byte_order == 0:
        return Screen(width, height, data, bytes_per_line)
    # Repack into 4 bytes a pixel, blue first.
    out = bytearray(width * height * 4)
    for y in range(height):
        row = data[y * bytes_per_line : y * bytes_per_line + width * step]
        if byte_order == 1:  # MSBFirst: red (or the pad byte) comes first
            b, g, r = row[step - 1 :: step], row[step - 2 :: step], row[step - 3 :: step]
        else:
            b, g, r = row[0::step], row[1::step], row[2::step]
        o = y * width * 4
        out[o : o + width * 4 : 4], out[o + 1 : o + width * 4 : 4], out[o + 2 : o + width * 4 : 4] = b, g, r
    return Screen(width, height, bytes(out), width * 4)


def read_bmp(path):
    """A 24- or 32-bit BMP as a Screen (as slidepack render writes them)."""
    blob = Path(path).read_bytes()
    offset = struct.unpack_from("<I", blob, 10)[0]
    width, height = struct.unpack_from("<ii", blob, 18)
    bpp = struct.unpack_from("<H", blob, 28)[0]
    top_down = height < 0
    height = abs(height)
    stride_in = ((width * bpp + 31) // 32) * 4
    out = bytearray(width * height * 4)
    for y in range(height):
        src_row = y if top_down else height - 1 - y
        row = blob[offset + src_row * stride_in : offset + (src_row + 1) * stride_in]
        step = bpp // 8
        for x in range(width):
            p = row[x * step : x * step + 3]
            out[(y * width + x) * 4 : (y * width + x) * 4 + 3] = p
    return Screen(width, height, bytes(out), width * 4)


def start_x_server(argv, stderr=subprocess.DEVNULL, **popen_args):
    """Starts an X server that picks a free display itself (-displayfd): it takes
    a number by creating its lock file, so servers started at the same time never
    share one. Returns (process, ":N") once the server listens there."""
    read_end, write_end = os.pipe()
    server = None
    try:
        server = subprocess.Popen([argv[0], "-displayfd", str(write_end), *argv[1:]], pass_fds=(write_end,),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr,
                                  **popen_args)
        os.close(write_end)
        write_end = None
        text = b""
        deadline = time.monotonic() + 60
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            check(left > 0, f"{argv[0]} named no display within 60 s")
            ready, _, _ = select.select([read_end], [], [], left)
            chunk = os.read(read_end, 64) if ready else b""
            check(not ready or chunk, f"{argv[0]} ended (exit {server.poll()}) before naming its display")
            text += chunk
    except BaseException:
        if server:
            server.kill()
            server.wait(timeout=10)
        raise
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)
    return server, f":{int(text)}"


class Process:
    def __init__(self, popen, session, out):
        self.popen = popen
        self.session = session
        self.out = out
        self.started = time.monotonic()

    @property
    def pid(self):
        return self.popen.pid

    def wait(self, timeout=PROGRAM_END_S, what=None):
        """Exit code; TestFailure, in the words of `what`, when the process is still
        running after timeout. With `what`, the step that told the program to end,
        an end that took long is printed: it is the first sign of a machine too
        loaded for the bounds (a program that runs a while by design names none)."""
        started = time.monotonic()
        try:
            code = self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"{what or 'the program'}: still running after {timeout} s") from None
        took = time.monotonic() - started
        if what and took > 5:
            print(f"{what}: took {took:.1f} s to end")
        return code

    def running(self):
        return self.popen.poll() is None

    def output_so_far(self):
        """What the process has written to its standard output up to now."""
        return os.pread(self.out.fileno(), 1 << 16, 0).decode("utf-8", "replace")

    def output(self):
        if self.running():
            return ""
        self.out.seek(0)
        return self.out.read().decode("utf-8", "replace")

    def kill(self):
        if self.running():
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.popen.wait(timeout=10)


class Session:
    """One test's world: Xvfb, a Wine prefix with the saver installed, helpers."""

    def __init__(self, width=1024, height=768, argv=None):
        parser = argparse.ArgumentParser()
        parser.add_argument("--arch", choices=sorted(WINE), default="x86_64")
        parser.add_argument("--build", default=str(REPO / "build" / "win64"))
        parser.add_argument("--native", default=str(REPO / "build" / "native-release"))
        parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
        self.args, _ = parser.parse_known_args(argv)
        self.arch = self.args.arch
        self.build = Path(self.args.build).resolve()
        self.native = Path(self.args.native).resolve()
        self.width, self.height = width, height
        self.scratch = Path(tempfile.mkdtemp(prefix=f"svwine-{self.arch}-"))
        # This session's own copy of the prepared prefix, made on entry.
        self.prefix = self.scratch / "wineprefix"
        self.sysdir = self.prefix / "drive_c" / "windows" / SYSDIR[self.arch]
        self.win_sysdir = "C:\\windows\\system32"  # what either build sees as its system directory
        # Where the loader finds an installed program: the 32-bit loader does not
        # redirect system32 to syswow64 for the program it is asked to start.
        self.launch_dir = "C:\\windows\\syswow64" if self.arch == "i686" else self.win_sysdir
        self.wine = WINE[self.arch]
        self.bin = self.build / "bin"
        self.framebuffer = self.scratch / "fb"
        # Wine's own standard error, of every program the session starts and of
        # its server: shown when the test fails. Only Wine's error messages are
        # on, so it holds the failures of Wine itself and little else.
        self.wine_log = self.scratch / "wine-stderr.log"
        self.display = None
        self.xvfb = None
        self.booted = False
        # wineserver stays up from the session's start to its end (see _start_wine).
        self.keep_wine_up = True
        self.desktop_keeper = None
        self.processes = []
        self.installed = []

    # --- lifetime ---------------------------------------------------------
    def __enter__(self):
        try:
            for tool in (self.wine, "Xvfb"):
                check(shutil.which(tool), f"{tool} is not installed (scripts/setup.sh installs it)")
            self._start_xvfb()
            self._ensure_prefix()
            self._clean_system_dir()
            self._start_wine()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, exc_type, *exc):
        for p in self.processes:
            p.kill()
        if exc_type is not None:
            self._print_wine_log()
        if self.prefix.is_dir():
            subprocess.run([self._wineserver(), "-k"], env=self.env(), timeout=30, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        if not self.args.keep:
            shutil.rmtree(self.scratch, ignore_errors=True)
        return False

    def _wine_stderr(self):
        return open(self.wine_log, "ab")

    def _print_wine_log(self, lines=40):
        try:
            text = self.wine_log.read_bytes().decode("utf-8", "replace").splitlines()
        except FileNotFoundError:
            return
        if text:
            print(f"Wine's standard error, last {min(lines, len(text))} of {len(text)} lines:")
            for line in text[-lines:]:
                print(f"  {line}")

    def env(self, **extra):
        if self.display:
            extra = {"DISPLAY": self.display, **extra}
        return wine_env(self.prefix, **extra)

    def _wineserver(self):
        return wineserver()

    def _start_xvfb(self):
        """Its screen lives in a file (-fbdir) that screenshot() reads without
        asking the server. Xvfb draws its pointer into that file, so it draws none
        (-nocursor): the pointer still moves."""
        self.framebuffer.mkdir(exist_ok=True)
        self.xvfb, self.display = start_x_server(
            ["Xvfb", "-screen", "0", f"{self.width}x{self.height}x24", "-fbdir", str(self.framebuffer),
             "-nocursor", "-nolisten", "tcp"])

    def _start_wine(self):
        """Brings the prefix's Wine up before the test's first step and keeps it up
        until the session ends. wineserver -p stays when the last program ends:
        otherwise a pause of 3 s between two programs ends it, and the next one
        waits for a whole new start of the services in the middle of a test."""
        started = time.monotonic()
        if self.keep_wine_up:
            # The server writes its own failures (a client it drops) to the standard
            # error it was started with.
            with self._wine_stderr() as log:
                subprocess.run([self._wineserver(), "-p"], env=self.env(), timeout=60, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=log)
        try:
            # wineboot returns once services.exe reports its services started.
            with self._wine_stderr() as log:
                subprocess.run([self.wine, "wineboot"], env=self.env(), timeout=BOOT_TIMEOUT,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"Wine's services did not start within {BOOT_TIMEOUT} s")
        booted = time.monotonic()
        self.booted = True
        # A tiny program of this build's architecture, waited for.
        lines = self.helper("foreground", timeout=FIRST_PROGRAM_TIMEOUT)
        check(any(l.startswith("hwnd=") for l in lines), f"svtesthelper foreground printed {lines}")
        print(f"wine up on {self.display}: services {booted - started:.1f} s, "
              f"first {self.arch} program {time.monotonic() - booted:.1f} s")
        if self.keep_wine_up:
            self._hold_desktop()

    def _hold_desktop(self):
        """Wine closes a desktop a second after the last program on it has ended,
        and the next program starts a new one, with a new desktop window: a handle
        looked up before names nothing after, and each test's programs would
        meet a desktop that comes and goes between any two of its steps. So one
        windowless program of the session stays on the desktop throughout."""
        self.desktop_keeper = self.start("hold-desktop", 24 * 3600, program=str(self.bin / "svtesthelper.exe"))

    def desktop_window(self):
        """The desktop window's handle, valid for the rest of the session."""
        keeper = self.desktop_keeper
        check(keeper is not None, "this session holds no desktop")

        def handle():
            check(keeper.running(), f"svtesthelper hold-desktop ended (exit code {keeper.popen.poll()})")
            lines = [line for line in keeper.output_so_far().splitlines() if line.startswith("desktop=")]
            return int(lines[0].split("=", 1)[1]) if lines else None

        return wait_until(handle, FIRST_WINDOW_S, interval=0.1, what="the desktop window's handle")

    def _ensure_prefix(self):
        """This session's prefix: a copy of the prepared one. A prefix that the
        caller named instead (scripts/bench.sh keeps one of its own) is made in
        place once and used as it is."""
        if self.prefix != self.scratch / "wineprefix":
            prepare_prefix(self.prefix)
            return
        copy_prefix(prepare_prefix(), self.prefix)

    def _clean_system_dir(self):
        """Leaves nothing of an earlier test behind: saver, data files, extracted files."""
        for pattern in ("*.vyr", "vyrcurrf*", "Mpegdll.dll", "mpegdll.dll", "PASSWORD.CPL", "password.cpl"):
            for d in (self.prefix / "drive_c" / "windows" / "system32",
                      self.prefix / "drive_c" / "windows" / "syswow64"):
                for f in d.glob(pattern):
                    f.unlink()
        for f in self.installed:
            if f.exists():
                f.unlink()
        self.installed = []

    # --- files --------------------------------------------------------------
    def tool(self, name):
        """A native tool of the native build (slidepack)."""
        for candidate in (self.native / "bin" / name, self.native / "tools" / name,
                          self.native / "tools" / "slidepack" / name):
            if candidate.exists():
                return candidate
        raise TestFailure(f"native {name} not built in {self.native}")

    def slidepack(self, *args, check_exit=True):
        r = subprocess.run([str(self.tool("slidepack")), *map(str, args)], capture_output=True, text=True,
                           timeout=120)
        if check_exit and r.returncode != 0:
            raise TestFailure(f"slidepack {' '.join(map(str, args))} failed: {r.stderr}")
        return r

    def path(self, name):
        return self.scratch / name

    def install(self, vyr=None, scr_name="slidesaver.scr", program=None):
        """Copies the saver (or `program`) and its data file into the system directory.
        Returns the saver's Windows path."""
        source = Path(program) if program else self.bin / "slidesaver.scr"
        check(source.exists(), f"{source} is not built")
        target = self.sysdir / scr_name
        # Unlinked first: a file of the prefix may be a link to the prepared prefix's.
        target.unlink(missing_ok=True)
        shutil.copyfile(source, target)
        self.installed.append(target)
        if vyr is not None:
            base = scr_name.split(".")[0]
            data = self.sysdir / f"{base}.vyr"
            data.unlink(missing_ok=True)
            shutil.copyfile(vyr, data)
            self.installed.append(data)
        return self.launch_dir + "\\" + scr_name

    def system_file(self, name):
        return self.sysdir / name

    # --- processes ----------------------------------------------------------
    def start(self, *args, program=None, env=None):
        """Starts the installed saver (or another Windows program) with args."""
        program = program or (self.launch_dir + "\\slidesaver.scr")
        out = tempfile.TemporaryFile(dir=self.scratch)
        with self._wine_stderr() as log:
            popen = subprocess.Popen([self.wine, program, *map(str, args)], env=self.env(**(env or {})),
                                     stdout=out, stderr=log, start_new_session=True)
        p = Process(popen, self, out)
        self.processes.append(p)
        return p

    def run_program(self, program, *args, timeout=30):
        """Runs a program to its end: a Path (one of this build's) or a path Wine
        knows. Returns its exit code and output lines."""
        if isinstance(program, Path):
            check(program.exists(), f"{program} is not built")
        name = PureWindowsPath(str(program)).stem
        # Output goes through a file: a wineserver that this wine starts would
        # inherit a pipe and keep it open long after the program has ended.
        with tempfile.TemporaryFile(dir=self.scratch) as out, self._wine_stderr() as log:
            try:
                r = subprocess.run([self.wine, str(program), *map(str, args)], env=self.env(), stdout=out,
                                   stderr=log, timeout=timeout)
            except subprocess.TimeoutExpired:
                raise TestFailure(f"{name} {args} did not end within {timeout} s")
            out.seek(0)
            return r.returncode, out.read().decode("utf-8", "replace").splitlines()

    def helper(self, *args, timeout=30):
        """Runs svtesthelper.exe of this build; returns its output lines."""
        return self.run_program(self.bin / "svtesthelper.exe", *args, timeout=timeout)[1]

    def run_watched(self, *args, timeout_ms=10000, program=None):
        """Runs the saver through the helper, which records every visible window
        it shows. Returns (exit code or 'timeout', [Window])."""
        program = program or (self.launch_dir + "\\slidesaver.scr")
        lines = self.helper("run", timeout_ms, program, *args, timeout=timeout_ms / 1000 + 30)
        windows, code = [], None
        for line in lines:
            f = parse_fields(line)
            if "hwnd" in f:
                windows.append(Window(f))
            elif "exit" in f:
                code = f["exit"] if f["exit"] == "timeout" else int(f["exit"])
        check(code is not None, f"helper run printed no exit code: {lines}")
        return code, windows

    def boot_services(self):
        """Brings up the prefix's wineserver and services before any program whose
        output is read through a pipe: a service started on behalf of that program
        would inherit the pipe and hold it open long after the program ended.
        The session's start has done it already; a prefix a test swapped in gets it here."""
        if self.booted and self.prefix == self.scratch / "wineprefix":
            return
        with self._wine_stderr() as log:
            subprocess.run([self.wine, "wineboot"], env=self.env(), stdout=subprocess.DEVNULL, stderr=log,
                           stdin=subprocess.DEVNULL, timeout=BOOT_TIMEOUT)

    def find_saver_window(self, proc, total=40):
        """The saver's window, or None when `proc` ended first or none came within
        `total` seconds. Each look is a helper run of its own, ended after 10 s:
        under load one helper start now and then hangs in Wine for far longer than
        the window takes, and a fresh one finds the window at once."""
        deadline = time.monotonic() + total
        while time.monotonic() < deadline and proc.running():
            try:
                lines = self.helper("find-window", SAVER_CAPTION, 2000, timeout=10)
            except TestFailure:
                continue
            for line in lines:
                f = parse_fields(line)
                if f.get("hwnd", "0") != "0":
                    return Window(f)
        return None

    def find_window(self, caption, timeout_ms=0):
        for line in self.helper("find-window", caption, timeout_ms, timeout=timeout_ms / 1000 + 30):
            f = parse_fields(line)
            if f.get("hwnd", "0") != "0":
                return Window(f)
        return None

    def wait_window(self, caption, timeout=FIRST_WINDOW_S, process=None):
        """The top-level window with this caption. With `process`, the one that
        should show it, the wait ends as soon as that process has ended."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            w = self.find_window(caption, int(min(max(left, 0), 2) * 1000))
            if w:
                return w
            if process is not None and not process.running():
                raise TestFailure(f"no window {caption!r}: its program ended first, exit code {process.popen.poll()}")
            check(time.monotonic() < deadline, f"no window {caption!r} within {timeout} s")

    def window_info(self, hwnd):
        for line in self.helper("window-info", hwnd):
            f = parse_fields(line)
            if f.get("hwnd", "0") != "0":
                return Window(f)
        return None

    def windows(self):
        return [Window(parse_fields(l)) for l in self.helper("windows") if l.startswith("hwnd=")]

    def foreground(self):
        for line in self.helper("foreground"):
            f = parse_fields(line)
            if f.get("hwnd", "0") != "0":
                return Window(f)
        return None

    def send(self, hwnd, msg, wparam=0, lparam=0):
        for line in self.helper("send", hwnd, msg, wparam, lparam):
            f = parse_fields(line)
            if "result" in f:
                return int(f["result"])
        raise TestFailure("send gave no result")

    def post(self, hwnd, msg, wparam=0, lparam=0):
        lines = self.helper("post", hwnd, msg, wparam, lparam)
        check("result=1" in lines, f"PostMessage({hwnd}, {msg:#x}) failed: {lines}")

    def screensaver_running(self):
        """The screen-saver-running flag; a query the system refuses is a failure."""
        f = parse_fields(self.helper("screensaver-running")[0])
        check(f.get("ok") == "1", "SPI_GETSCREENSAVERRUNNING failed")
        return f.get("running") == "1"

    def reg_set(self, key, name, kind, data):
        # reg.exe prints its own errors on standard output, and with standard input
        # open it would wait for an answer to any question it asks.
        r = subprocess.run([self.wine, "reg", "add", key, "/v", name, "/t", kind, "/d", str(data), "/f"],
                           env=self.env(), capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
        check(r.returncode == 0,
              f"reg add {key} {name} failed with exit code {r.returncode}: {r.stdout!r} {r.stderr!r}")

    def reg_delete(self, key, name):
        subprocess.run([self.wine, "reg", "delete", key, "/v", name, "/f"], env=self.env(),
                       capture_output=True, stdin=subprocess.DEVNULL, timeout=60)

    # --- X server -----------------------------------------------------------
    def screenshot(self):
        """The whole screen, read from Xvfb's frame-buffer file: no request to the
        X server, so no window that comes or goes meanwhile can fail it (xwd -root
        walks the window tree and fails when a window vanishes during the walk)."""
        blob = (self.framebuffer / "Xvfb_screen0").read_bytes()
        screen = parse_xwd(blob)
        check((screen.width, screen.height) == (self.width, self.height),
              f"frame buffer of {screen.width}x{screen.height}, the screen is {self.width}x{self.height}")
        return screen

    def xdotool(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], env=self.env(), capture_output=True, timeout=30)
        check(r.returncode == 0, f"xdotool {args} failed: {r.stderr!r}")

    def key(self, name):
        self.xdotool("key", name)

    def mousemove(self, x, y):
        self.xdotool("mousemove", x, y)

    def click(self, button=1):
        self.xdotool("click", button)


def main(test):
    """Runs test(); exit 0 on success, 1 on failure, 77 when skipped."""
    try:
        test()
    except Skip as e:
        print(f"SKIP: {e}")
        sys.exit(77)
    except TestFailure as e:
        print(f"FAIL: {e}")
        sys.exit(1)
    print("PASS")
    sys.exit(0)


if __name__ == "__main__":
    # python3 harness.py --prepare-prefix: makes the prepared prefix (the suite's first step).
    if sys.argv[1:] != ["--prepare-prefix"]:
        sys.exit("usage: harness.py --prepare-prefix")
    main(prepare_prefix)
