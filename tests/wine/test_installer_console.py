"""The Windows console build of slidepack (this build's slidepack.exe) and its
installer command under Wine: without makensis.exe beside it, it says that it
needs it, with exit code 2 and no setup program; the other errors are those of
the Linux build."""
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))
sys.path.insert(0, str(Path(__file__).resolve().parent / "installer"))

import harness
from harness import check
import fullscreen_support as fs
import installer_support as inst


def z(path):
    """A Linux path as Wine's drive Z: shows it."""
    return "Z:" + str(path).replace("/", "\\")


def test():
    with inst.InstallerSession(640, 480) as s:
        exe = s.bin / "slidepack.exe"
        check(exe.exists(), f"{exe} is not built")
        check(not (s.bin / "makensis.exe").exists(), f"{s.bin} holds a makensis.exe")
        fs.warm_up(s)
        pictures = fs.make_pictures(s, [("dunes.jpg", "35x39", "gradient")])
        vyr = fs.make_vyr(s, "Beach Scenes.vyr", pictures)
        short = s.path("short.vyr")
        short.write_bytes(Path(vyr).read_bytes()[:600])
        out = s.path("Setup.exe")
        s.boot_services()
        cases = [
            ("no makensis beside it", [z(vyr)], "makensis.exe (NSIS 3) is needed beside slidepack.exe"),
            ("dot in the name", [z(vyr), "--name", "my.photos"], "holds a dot"),
            ("damaged data file", [z(short)], "short.vyr"),
            ("missing builds", [z(vyr), "--saver-dir", z(s.scratch)], "saver builds are missing"),
        ]
        for what, args, message in cases:
            r = subprocess.run([s.wine, str(exe), "installer", *args, "-o", z(out)]
                               + ([] if "--saver-dir" in args else ["--saver-dir", z(s.saver_dir)]),
                               env=s.env(SLIDEPACK_MAKENSIS=""), capture_output=True, timeout=120)
            err = r.stderr.decode("utf-8", "replace")
            check(r.returncode == 2, f"{what}: exit code {r.returncode}, expected 2 ({err!r})")
            check(message in err, f"{what}: message {err!r} lacks {message!r}")
            check(not out.exists() and not list(s.scratch.glob("Setup.exe*")), f"{what}: a setup file was left")
            print(f"{what}: exit 2, {err.strip().splitlines()[0]!r}")


harness.main(test)
