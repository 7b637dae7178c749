"""The saver's background sound under Wine, heard through an ALSA file sink:
an MP3 loops, a WAV plays once, SoundOff and a missing audio driver stay
silent without an error, a decoder library that cannot be loaded gives one
error box and a silent saver, and the sound ends with the saver."""
# wine-test: whole machine
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "soundprobe"))

import capture  # noqa: E402
import harness  # noqa: E402
from harness import SAVER_CAPTION, check, wait_until  # noqa: E402

TRACK_S = 1.5
WM_COMMAND, IDOK = 0x0111, 1
DRIVERS = r"HKCU\Software\Wine\Drivers"


def clean(s):
    for pattern in ("vyrcurrf*", "Mpegdll.dll", "mpegdll.dll"):
        for f in s.sysdir.glob(pattern):
            f.unlink()


def boxes(s):
    """The saver's error boxes: dialogs captioned with its name."""
    return [w for w in s.windows() if w.cls == "#32770" and w.visible and w.caption.lower() == "slidesaver"]


def start_saver(s, vyr, env):
    s.install(vyr=vyr)
    # The 32-bit loader does not redirect system32 to the 32-bit system
    # directory where the saver was installed; name that one directly.
    folder = s.win_sysdir if s.arch == "x86_64" else "C:\\windows\\syswow64"
    p = s.start("/s", program=folder + "\\slidesaver.scr", env=env)
    s.wait_window(SAVER_CAPTION, process=p)
    return p


def dismiss(s, p):
    """Ends the saver with a key, the way a user does; returns its exit code."""
    s.key("space")
    return p.wait(what="the saver after a key")


def settle(seconds):
    """Lets the saver run on: for checks that something does not happen."""
    time.sleep(seconds)


def test():
    with harness.Session() as s:
        picture = s.path("pic.bmp")
        s.slidepack("picture", picture, "--size", "35x39")
        track = capture.tone(s, "Song.Mp3", TRACK_S)
        once = capture.tone(s, "once.wav", 1.0, mp3=False)

        # An MP3 loops: two passes or more, each whole, with short gaps.
        clean(s)
        vyr = s.path("mp3.vyr")
        s.slidepack("create", vyr, "--interval", "1", picture, "--sound", track)
        env, wave = capture.sink(s, "mp3.wav")
        p = start_saver(s, vyr, env)
        wait_until(lambda: len(capture.loud_runs(wave)) >= 3, 40, interval=0.25, what="three passes of the track")
        names = sorted(f.name for f in s.sysdir.glob("vyr*"))
        check(names == ["vyrcurrf.Mp3"], f"the system directory holds {names}, expected vyrcurrf.Mp3")
        check(s.system_file("Mpegdll.dll").exists(), "no Mpegdll.dll in the system directory")
        code = dismiss(s, p)
        check(code == 0, f"exit code {code}")
        size = wave.stat().st_size
        settle(1.0)
        check(wave.stat().st_size == size, "the capture grew after the saver had ended")
        runs = capture.runs(wave)
        loud = [r for r in runs if r[0]]
        print("mp3 runs:", runs)
        for r in loud[:-1]:  # the last pass may have been cut by the key
            check(abs(r[2] - TRACK_S * 1000) <= 40, f"a pass of {r[2]} ms, expected {TRACK_S * 1000}")
        gaps = [b[1] - (a[1] + a[2]) for a, b in zip(loud, loud[1:])]
        check(gaps and max(gaps) <= 600, f"gaps between passes: {gaps} ms")
        print(f"mp3: {len(loud)} passes, gaps {gaps} ms")

        # Any other sound plays once.
        clean(s)
        vyr = s.path("wav.vyr")
        s.slidepack("create", vyr, "--interval", "1", picture, "--sound", once)
        env, wave = capture.sink(s, "wav.wav")
        p = start_saver(s, vyr, env)
        try:
            wait_until(lambda: any(r[2] >= 1000 for r in capture.loud_runs(wave)), 30, interval=0.25,
                       what="the WAV's pass")
        except harness.TestFailure:
            print("captured:", capture.runs(wave), "windows:", s.windows())
            raise
        settle(3.0)
        check(dismiss(s, p) == 0, "wav saver: exit code not 0")
        loud = capture.loud_runs(wave)
        check(len(loud) == 1 and abs(loud[0][2] - 1000) <= 20, f"one pass of the WAV expected: {loud}")
        print(f"wav: one pass of {loud[0][2]} ms")

        # SoundOff: silence, but the sound and the library are written out.
        clean(s)
        vyr = s.path("off.vyr")
        s.slidepack("create", vyr, "--sound-off", picture, "--sound", track)
        env, wave = capture.sink(s, "off.wav")
        p = start_saver(s, vyr, env)
        wait_until(lambda: s.system_file("vyrcurrf.Mp3").exists() and s.system_file("Mpegdll.dll").exists(), 20,
                   what="the extracted sound and library")
        settle(2.5)
        check(not boxes(s), "an error box with the sound switched off")
        check(dismiss(s, p) == 0, "sound-off saver: exit code not 0")
        check(not capture.loud_runs(wave), f"sound with SoundOff set: {capture.runs(wave)}")
        print("sound off: silent, files written")

        # No audio driver: waveOutGetNumDevs is 0; nothing plays, nothing is shown.
        clean(s)
        vyr = s.path("nodriver.vyr")
        s.slidepack("create", vyr, picture, "--sound", track)
        env, wave = capture.sink(s, "nodriver.wav")
        s.reg_set(DRIVERS, "Audio", "REG_SZ", "")
        try:
            p = start_saver(s, vyr, env)
            settle(3.0)
            check(not boxes(s), "an error box without an audio driver")
            check(dismiss(s, p) == 0, "no-driver saver: exit code not 0")
        finally:
            s.reg_delete(DRIVERS, "Audio")
        check(not capture.loud_runs(wave), "sound without an audio driver")
        print("no audio driver: silent, no error box")

        # A decoder library that cannot be loaded: one error box, then a silent
        # saver that runs on and ends normally.
        clean(s)
        s.system_file("Mpegdll.dll").write_bytes(b"MZ not a library\r\n" * 64)
        vyr = s.path("badlib.vyr")
        s.slidepack("create", vyr, picture, "--sound", track)
        env, wave = capture.sink(s, "badlib.wav")
        p = start_saver(s, vyr, env)
        shown = wait_until(lambda: boxes(s), 20, interval=0.25, what="the error box")
        check(len(shown) == 1, f"one error box expected: {shown}")
        print(f"error box: {shown[0].caption!r}")
        s.post(shown[0].hwnd, WM_COMMAND, IDOK, 0)
        wait_until(lambda: not boxes(s), 10, what="the error box to close")
        settle(2.0)
        check(p.running(), "the saver ended with the error box")
        check(not boxes(s), "a second error box")
        check(dismiss(s, p) == 0, "bad-library saver: exit code not 0")
        check(not capture.loud_runs(wave), "sound from a library that cannot be loaded")
        check(s.system_file("Mpegdll.dll").read_bytes().startswith(b"MZ not a library"),
              "the library file that was there was replaced")
        print("bad library: one error box, silent, normal end")


harness.main(test)
