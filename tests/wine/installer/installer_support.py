"""What the setup-program Wine tests share: a Windows of their own for each
architecture (a 64-bit prefix, and a WINEARCH=win32 prefix for 32-bit Windows),
made once under build/ and copied for each test, so that nothing one install
leaves behind reaches another test."""
import fcntl
import re
import shutil
import struct
import subprocess
from pathlib import Path

import harness
from harness import TestFailure, check

UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Slidesaver "
DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"
VERSION = "1.0.0"
WINARCH = {"x86_64": "win64", "i686": "win32"}
# The setup program is a 32-bit program on either Windows.
WINE32 = "/usr/lib/wine/wine"


class InstallerSession(harness.Session):
    """A harness session whose prefix is a fresh copy of this architecture's
    own Windows: 64-bit Windows for --arch x86_64, 32-bit Windows for i686."""

    def __init__(self, width=1024, height=768):
        super().__init__(width, height)
        self.winarch = WINARCH[self.arch]
        self.template = harness.REPO / "build" / f"wineprefix-installer-{self.winarch}"
        self.prefix = self.scratch / "prefix"
        # The 64-bit saver goes to the real System32, the 32-bit one to the
        # only system directory 32-bit Windows has: system32 either way.
        self.sysdir = self.prefix / "drive_c" / "windows" / "system32"
        self.launch_dir = "C:\\windows\\system32"
        self.programs = self.prefix / "drive_c" / "Program Files"
        # wait_idle waits for wineserver to end, which a server kept up never does.
        self.keep_wine_up = False
        other = "win32" if self.arch == "x86_64" else "win64"
        # Both saver builds go into every setup program.
        self.saver_dir = self.build.parent
        for build in (self.build, self.saver_dir / other):
            check((build / "bin" / "slidesaver.scr").exists(),
                  f"{build / 'bin' / 'slidesaver.scr'} is not built: the setup program carries both builds "
                  f"(cmake --preset win32 && cmake --build --preset win32, likewise win64)")

    def env(self, **extra):
        env = super().env()
        env["WINEARCH"] = self.winarch
        env.update(extra)
        return env

    def _ensure_prefix(self):
        marker = self.template / ".slidesaver-installer-ready"
        # The installer tests run side by side: the first to come makes the
        # template, the others wait for it instead of removing it under its feet.
        self.template.parent.mkdir(parents=True, exist_ok=True)
        with open(self.template.parent / f"{self.template.name}.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            self._make_template(marker)
        self._copy_template(marker)

    def _make_template(self, marker):
        if not marker.exists():
            shutil.rmtree(self.template, ignore_errors=True)
            self.template.mkdir(parents=True)
            env = self.env(WINEPREFIX=str(self.template))
            loader = WINE32 if self.winarch == "win32" else harness.WINE["x86_64"]
            try:
                subprocess.run([loader, "wineboot", "-i"], env=env, timeout=300, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                subprocess.run([self._wineserver(), "-w"], env=env, timeout=300)
            except subprocess.TimeoutExpired:
                raise TestFailure(f"wineboot of {self.template} did not end within 300 s")
            syswow64 = (self.template / "drive_c" / "windows" / "syswow64").is_dir()
            check((self.template / "system.reg").exists(), f"wineboot made no prefix in {self.template}")
            check(syswow64 == (self.winarch == "win64"),
                  f"{self.template}: syswow64 {'missing' if not syswow64 else 'present'} in a {self.winarch} prefix")
            marker.write_text("ok\n")

    def _copy_template(self, marker):
        # Hard links for the prefix's 1 GB of Windows files, which nothing
        # here changes in place; the registry files, which wineserver rewrites,
        # are real copies.
        r = subprocess.run(["cp", "-al", str(self.template), str(self.prefix)], capture_output=True, timeout=120)
        check(r.returncode == 0, f"cannot copy the prefix: {r.stderr!r}")
        for reg in self.prefix.glob("*.reg"):
            data = reg.read_bytes()
            reg.unlink()
            reg.write_bytes(data)
        (self.prefix / marker.name).unlink()

    # --- the setup program ---------------------------------------------------
    def make_setup(self, vyr, *options, name=None):
        out = self.path(f"{Path(vyr).stem}-{len(list(self.scratch.glob('*.exe')))}.exe")
        args = ["installer", vyr, "-o", out, "--saver-dir", self.saver_dir, *options]
        if name:
            args += ["--name", name]
        self.slidepack(*args)
        return out

    def run_windows(self, program, *args, timeout=120, loader=None):
        """Runs a Windows program to its end; its exit code."""
        try:
            r = subprocess.run([loader or WINE32, str(program), *map(str, args)], env=self.env(),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"{program} {args} did not end within {timeout} s")
        return r.returncode

    def install(self, setup, *args):
        """Runs the setup program silently; its exit code."""
        return self.run_windows(setup, "/S", *args)

    def uninstaller(self, name):
        return self.programs / "Slidesaver" / name / "uninstall.exe"

    def uninstall(self, name, timeout=90):
        """Runs the uninstaller silently as QuietUninstallString does. It hands
        the work to a copy of itself and ends at once; this waits until the
        copy has removed the key and ended."""
        code = self.run_windows(self.uninstaller(name), "/S")
        harness.wait_until(lambda: self.reg_values(UNINSTALL_KEY + name) is None, timeout,
                           interval=0.5, what=f"the uninstall key of {name!r} to go")
        harness.wait_until(lambda: not self.uninstaller(name).exists(), timeout, interval=0.5,
                           what=f"{self.uninstaller(name)} to go")
        self.wait_idle()
        return code

    def wait_idle(self, timeout=60):
        """Waits until no program of the prefix runs any more."""
        try:
            subprocess.run([self._wineserver(), "-w"], env=self.env(), timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"programs of the prefix still ran after {timeout} s")

    # --- the registry --------------------------------------------------------
    def reg_values(self, key):
        """{name: (type, text)} of a key as reg.exe shows it (the 64-bit view
        on 64-bit Windows), or None when the key does not exist."""
        loader = harness.WINE["x86_64"] if self.winarch == "win64" else WINE32
        r = subprocess.run([loader, "reg", "query", key], env=self.env(), capture_output=True, timeout=60)
        if r.returncode != 0:
            return None
        values = {}
        for line in r.stdout.decode("utf-8", "replace").splitlines():
            m = re.match(r"^ {4}(.*?) {4}(REG_\w+) {4}(.*)$", line.rstrip("\r"))
            if m:
                values[m.group(1)] = (m.group(2), m.group(3))
            else:
                m = re.match(r"^ {4}(.*?) {4}(REG_\w+)$", line.rstrip("\r"))
                if m:
                    values[m.group(1)] = (m.group(2), "")
        return values

    def reg_value(self, key, name):
        values = self.reg_values(key) or {}
        return values.get(name, (None, None))[1]

    def windows_path(self, path):
        """The Windows path (C:\\...) of a file inside the prefix's drive_c."""
        rel = Path(path).relative_to(self.prefix / "drive_c")
        return "C:\\" + "\\".join(rel.parts)

    def system_files(self):
        return {p.name for p in self.sysdir.iterdir() if p.is_file()}


# --- version resource and icon ---------------------------------------------
def pe_resources(path):
    """{type id: [(name id, data bytes)]} of a PE file's resource section."""
    data = Path(path).read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    check(data[pe:pe + 4] == b"PE\0\0", f"{path} is not a PE file")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    dirs = opt + (96 if magic == 0x10B else 112)
    rsrc_rva = struct.unpack_from("<I", data, dirs + 8 * 2)[0]
    table = opt + opt_size
    base = None
    for i in range(sections):
        va, size, raw = struct.unpack_from("<III", data, table + 40 * i + 12)
        rsize = struct.unpack_from("<I", data, table + 40 * i + 16)[0]
        if va <= rsrc_rva < va + max(size, rsize):
            base = (va, raw)
    check(base is not None, f"{path} has no resource section")

    def at(rva):
        return rva - base[0] + base[1]

    root = at(rsrc_rva)

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, offset + 12)
        for k in range(named + ids):
            ident, target = struct.unpack_from("<II", data, offset + 16 + 8 * k)
            yield ident, target

    out = {}
    for kind, t in entries(root):
        for name, n in entries(root + (t & 0x7FFFFFFF)):
            for _lang, leaf in entries(root + (n & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", data, root + leaf)
                out.setdefault(kind, []).append((name, data[at(rva):at(rva) + size]))
    return out


def version_strings(path):
    """The StringFileInfo values of a PE file's version resource."""
    res = pe_resources(path).get(16)
    check(res, f"{path} has no version resource")
    blob = res[0][1].decode("utf-16-le", "replace")
    values = {}
    for key in ("ProductName", "CompanyName", "FileDescription", "FileVersion", "ProductVersion",
                "LegalCopyright"):
        i = blob.find(key + "\0")
        if i >= 0:
            j = i + len(key) + 1
            while j < len(blob) and blob[j] == "\0":
                j += 1
            values[key] = blob[j:blob.find("\0", j)]
    return values


def check_version_and_icon(path, name):
    res = pe_resources(path)
    check(3 in res and 14 in res, f"{path} carries no icon (resource types {sorted(res)})")
    v = version_strings(path)
    check(v.get("ProductName") == name, f"{path}: ProductName {v.get('ProductName')!r}, expected {name!r}")
    check(v.get("ProductVersion") == VERSION, f"{path}: ProductVersion {v.get('ProductVersion')!r}")
