"""The saver for a standard user: Wine run by an unprivileged Unix user that
owns its prefix, with the system directories made read-only after the saver
and its data file were installed, and the data file itself read-only.

- The MP3 saver shows its first picture with no error box; its own track (not
  the other saver's sound left in the system directory under the same name)
  is heard through the ALSA file sink and loops; the sound and the decoder
  library are in the user's own folder, where a foreign library was replaced.
- The settings dialog: a change and OK end it with exit code 0 and no error
  box, the data file stays byte for byte as it was, and the next full-screen
  run shows the new picture size.
- A second Unix user with the same set-up still sees the data file's settings.
"""
# wine-test: whole machine
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "soundprobe"))
sys.path.insert(0, str(HERE / "fsdriver"))
sys.path.insert(0, str(HERE / "configdriver"))

import capture  # noqa: E402
import fullscreen_support as fs  # noqa: E402
import harness  # noqa: E402
from configdialog import COMBO, OK, Dialog  # noqa: E402
from harness import SYSDIR, WINE, TestFailure, check, wait_until  # noqa: E402

USERS = ("svstandard1", "svstandard2")
TRACK_S, LEFTOVER_S = 1.5, 0.6
BOOT_TIMEOUT = 300  # wineboot of a new prefix on a loaded machine


def ensure_unix_user(name):
    if subprocess.run(["id", "-u", name], capture_output=True).returncode != 0:
        r = subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name],
                           capture_output=True, text=True, timeout=60)
        # Another run of this test may have made the user meanwhile.
        exists = subprocess.run(["id", "-u", name], capture_output=True).returncode == 0
        check(exists, f"useradd {name} failed: {r.stderr}")
    entry = pwd.getpwnam(name)
    return entry.pw_uid, entry.pw_gid


class StandardUser:
    """One Unix user with a Wine prefix of its own. Offers what the harness's
    helpers use of a session (start, helper, windows, wine, env, bin,
    launch_dir), so they work on this user's Wine unchanged."""

    def __init__(self, session, name, base):
        self.s = session
        self.name = name
        self.uid, self.gid = ensure_unix_user(name)
        self.home = base / name
        self.prefix = self.home / "prefix"
        self.runtime = self.home / "run"
        for d in (self.home, self.runtime):
            d.mkdir(mode=0o700)
            os.chown(d, self.uid, self.gid)
        self.arch, self.bin, self.launch_dir = session.arch, session.bin, session.launch_dir
        self.scratch = session.scratch
        self.wine_log = session.wine_log
        self.sysdirs = [self.prefix / "drive_c" / "windows" / d for d in ("system32", "syswow64")]
        self.sysdir = self.prefix / "drive_c" / "windows" / SYSDIR[self.arch]
        self.own_folder = self.prefix / "drive_c" / "users" / name / "AppData" / "Local" / "Slidesaver"
        self.capture = self.home / "capture.wav"
        (self.home / ".asoundrc").write_text(
            "pcm.!default {\n type file\n slave.pcm \"null\"\n"
            f" file \"{self.capture}\"\n format \"wav\"\n}}\n")
        # Every Wine process of this user goes through one of these two, with
        # the user's own HOME, prefix and runtime folder.
        env = " ".join(f"{k}={v}" for k, v in (
            ("HOME", self.home), ("WINEPREFIX", self.prefix), ("XDG_RUNTIME_DIR", self.runtime),
            ("DISPLAY", session.display), ("WINEDEBUG", "-all,err+all"), ("WINEDLLOVERRIDES", "mscoree,mshtml="),
            ("WINEARCH", "win64"), ("USER", name), ("LOGNAME", name)))
        self.runner = base / f"run-{name}"
        self.runner.write_text(f"#!/bin/sh\nexec runuser -u {name} -- env -i PATH=/usr/bin:/bin {env} \"$@\"\n")
        self.wine = base / f"wine-{name}"
        self.wine.write_text(f"#!/bin/sh\nexec {self.runner} {WINE[self.arch]} \"$@\"\n")
        for script in (self.runner, self.wine):
            script.chmod(0o755)
        r = subprocess.run(["xhost", f"+si:localuser:{name}"], env=session.env(), capture_output=True,
                           timeout=30)
        check(r.returncode == 0, f"xhost for {name} failed: {r.stderr!r}")

    def env(self, **extra):
        env = dict(os.environ)
        env.update(extra)
        return env

    def boot(self):
        """Makes the prefix as this user (a minute or more on a loaded machine)."""
        wineserver = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
        for argv in ([WINE["x86_64"], "wineboot", "-i"], [wineserver, "-w"]):
            try:
                subprocess.run([str(self.runner), *argv], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=BOOT_TIMEOUT)
            except subprocess.TimeoutExpired:
                raise TestFailure(f"{' '.join(argv)} as {self.name} did not end within {BOOT_TIMEOUT} s")
        check(all(d.is_dir() for d in self.sysdirs), f"wineboot as {self.name} made no system directories")

    def shutdown(self):
        wineserver = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
        subprocess.run([str(self.runner), wineserver, "-k"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def install(self, vyr, leftover_sound):
        """The saver, its data file and another saver's sound, as an administrator
        leaves them: in the system directory, which this user cannot write."""
        files = {"slidesaver.scr": self.bin / "slidesaver.scr", "slidesaver.vyr": vyr,
                 "vyrcurrf.Mp3": leftover_sound}
        for name, source in files.items():
            target = self.sysdir / name
            shutil.copyfile(source, target)
            os.chown(target, self.uid, self.gid)
            target.chmod(0o555 if name.endswith(".scr") else 0o444)
        for d in self.sysdirs:
            d.chmod(0o555)

    def start(self, *args, program=None, env=None):
        program = program or (self.launch_dir + "\\slidesaver.scr")
        out = tempfile.TemporaryFile(dir=self.scratch)
        popen = subprocess.Popen([str(self.wine), program, *map(str, args)], stdout=out,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        p = harness.Process(popen, self.s, out)
        self.s.processes.append(p)
        return p

    # The session's own runner of test programs, through this user's wine.
    run_program = harness.Session.run_program
    helper = harness.Session.helper
    _wine_stderr = harness.Session._wine_stderr

    def windows(self):
        return [harness.Window(harness.parse_fields(line)) for line in self.helper("windows")
                if line.startswith("hwnd=")]

    def boxes(self):
        return [w for w in self.windows() if w.cls == "#32770" and w.visible]

    def reg_query(self, key):
        r = subprocess.run([str(self.wine), "reg", "query", key], capture_output=True, timeout=60)
        return r.returncode, r.stdout.decode("utf-8", "replace")


def full_screen_run(user, expected, what, sound=False):
    """Starts the saver as `user`, waits for `expected` on the screen with no error
    box, optionally for three passes of the track, and ends it with a key."""
    proc = fs.start_saver(user, "/s")
    try:
        fs.wait_saver_window(user, timeout=60)
    except TestFailure:
        # An error box while the form is created keeps the form from showing.
        raise TestFailure(f"{what}: no saver window; boxes {[(b.caption, b.cls) for b in user.boxes()]}")
    try:
        fs.wait_for_pixels(user.s, expected, 0, 0, timeout=30)
    except TestFailure:
        raise TestFailure(f"{what}: the first picture did not appear; boxes {user.boxes()}")
    if sound:
        wait_until(lambda: len(capture.loud_runs(user.capture)) >= 3, 60, interval=0.25,
                   what=f"{what}: three passes of the track")
    boxes = user.boxes()
    check(not boxes, f"{what}: error boxes {[(b.caption, b.cls) for b in boxes]}")
    user.s.key("space")
    code = proc.wait()
    check(code == 0, f"{what}: exit code {code}")


def test():
    with harness.Session(1024, 768) as s:
        base = Path(tempfile.mkdtemp(prefix=f"svstandard-{s.arch}-", dir="/tmp"))
        base.chmod(0o755)
        users = []
        try:
            users = [StandardUser(s, name, base) for name in USERS]
            errors = []

            def boot(u):
                try:
                    u.boot()
                except TestFailure as e:
                    errors.append(str(e))

            threads = [threading.Thread(target=boot, args=(u,)) for u in users]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            check(not errors, "; ".join(errors))
            run_checks(s, *users)
        finally:
            for u in users:
                u.shutdown()
            shutil.rmtree(base, ignore_errors=True)


def run_checks(s, first, second):
    picture = s.path("first.jpg")
    s.slidepack("picture", picture, "--size", "613x411", "--kind", "caption")
    track = capture.tone(s, "Song.Mp3", TRACK_S)
    leftover = capture.tone(s, "other.Mp3", LEFTOVER_S, frequency=880)
    common = ["--interval", "30", "--background", "#204060", picture, "--sound", track]
    vyr = fs.make_vyr(s, "standard.vyr", [], "--size", "original", *common)
    fitted = fs.make_vyr(s, "fitted.vyr", [], "--size", "fit", *common)
    original_frame = fs.render_frame(s, vyr, "1024x768")
    fitted_frame = fs.render_frame(s, fitted, "1024x768")
    for u in (first, second):
        u.install(vyr, leftover)
    # A library of someone else's in the user's own folder: replaced, not loaded.
    first.own_folder.mkdir(parents=True)
    (first.own_folder / "Mpegdll.dll").write_bytes(b"MZ not a library\r\n" * 64)
    for path in (first.own_folder.parent, first.own_folder, first.own_folder / "Mpegdll.dll"):
        os.chown(path, first.uid, first.gid)
    data_before = (first.sysdir / "slidesaver.vyr").read_bytes()

    # The MP3 saver: first picture, no error box, its own track looping.
    full_screen_run(first, original_frame, "full screen", sound=True)
    loud = capture.loud_runs(first.capture)
    print(f"{first.name}: passes {loud}")
    for r in loud[:-1]:  # the last pass may have been cut by the key
        check(abs(r[2] - TRACK_S * 1000) <= 40,
              f"a pass of {r[2]} ms, expected {TRACK_S * 1000} (the other saver's sound lasts {LEFTOVER_S * 1000})")
    held = sorted(p.name for p in first.own_folder.iterdir())
    check(held == ["Mpegdll.dll", "vyrcurrf.Mp3"], f"the user's folder holds {held}")
    check((first.own_folder / "vyrcurrf.Mp3").read_bytes() == track.read_bytes(), "the sound file is not the track")
    check((first.own_folder / "Mpegdll.dll").read_bytes() == (s.bin.parent / "res" / "Mpegdll.dll").read_bytes(),
          "the user's Mpegdll.dll is not the saver's own library")
    check((first.sysdir / "vyrcurrf.Mp3").read_bytes() == leftover.read_bytes(),
          "the other saver's sound in the system directory was changed")
    check(not (first.sysdir / "Mpegdll.dll").exists(), "a library appeared in the read-only system directory")

    # The dialog: a change and OK, no error box, the data file unchanged.
    dialog = Dialog(first, "/c")
    dialog.select(COMBO, 1)  # "Fit to screen"
    dialog.wait_for(lambda d: d[COMBO]["text"] == "Fit to screen", "the size to change")
    dialog.click(OK)
    code = dialog.exit_code(timeout=30)
    check(code == 0, f"the dialog's OK ended with exit code {code} (an error box keeps it open)")
    check((first.sysdir / "slidesaver.vyr").read_bytes() == data_before, "the read-only data file changed")
    rc, out = first.reg_query(r"HKCU\Software\Slidesaver")
    check(rc == 0 and "slidesaver" in out and "REG_BINARY" in out, f"no stored record for the user: {out!r}")
    print(f"{first.name}: OK stored the settings for the user; the data file is unchanged")

    # The next full-screen run fits the picture to the screen.
    capture_size = first.capture.stat().st_size if first.capture.exists() else 0
    full_screen_run(first, fitted_frame, "full screen after the dialog")
    print(f"{first.name}: the next run shows the picture fitted (capture {capture_size} bytes before)")

    # The second user still has the data file's settings, its own files.
    full_screen_run(second, original_frame, "second user", sound=True)
    rc, out = second.reg_query(r"HKCU\Software\Slidesaver")
    check("REG_BINARY" not in out, f"the second user has a stored record: {out!r}")
    check((second.own_folder / "vyrcurrf.Mp3").exists(), "the second user's sound is not in its own folder")
    check((second.sysdir / "slidesaver.vyr").read_bytes() == data_before, "the second user's data file changed")
    print(f"{second.name}: the data file's settings, its own sound")
    for u in (first, second):
        mode = stat.S_IMODE(u.sysdir.stat().st_mode)
        check(mode == 0o555, f"the system directory's mode became {mode:o}")


harness.main(test)
