"""The decoder library and the MPEG player under Wine, through soundprobe:
wave-out playback into an ALSA file sink, PCM file output, corrupt input, a
library that cannot be loaded, the media control interface's one pass, and
the form's stream handlers holding their file for themselves."""
# wine-test: whole machine
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "soundprobe"))

import capture  # noqa: E402
import harness  # noqa: E402
from harness import check  # noqa: E402

TRACK_S = 1.5
FRAME_MS = 1152 * 1000 / 44100


def probe(s, *args, env=None, timeout=90):
    exe = s.bin / "soundprobe.exe"
    check(exe.exists(), f"{exe} is not built")
    p = s.start(*args, program=str(exe), env=env)
    code = p.wait(timeout=timeout)
    lines = p.output().splitlines()
    return code, lines


def test():
    with harness.Session() as s:
        dll = s.build / "sound" / "mpegdll" / "Mpegdll.dll"
        check(dll.exists(), f"{dll} is not built")
        libdir = s.path("lib")
        libdir.mkdir()
        shutil.copyfile(dll, libdir / "Mpegdll.dll")
        track = capture.tone(s, "tone.mp3", TRACK_S)
        win_lib, win_track = capture.windows_path(libdir), capture.windows_path(track)

        # Two passes through the wave mapper, the second started by OnPlayEnd.
        env, wave = capture.sink(s, "passes.wav")
        code, lines = probe(s, "player", win_lib, win_track, 2, env=env)
        check(code == 0, f"player: exit {code}: {lines}")
        check(sum(l.startswith("end pass=") for l in lines) == 2, f"two ends expected: {lines}")
        check(any(l == f"length ms={int(TRACK_S * 1000)}" for l in lines), f"length: {lines}")
        runs = capture.runs(wave)
        loud = [r for r in runs if r[0]]
        print("captured runs:", runs)
        check(len(loud) == 2, f"two passes expected in the capture, got {runs}")
        for r in loud:
            check(abs(r[2] - TRACK_S * 1000) <= FRAME_MS + 10, f"a pass of {r[2]} ms, expected {TRACK_S * 1000}")
        gap = loud[1][1] - (loud[0][1] + loud[0][2])
        check(gap <= 600, f"gap of {gap} ms between the passes")
        print(f"two passes of {loud[0][2]} and {loud[1][2]} ms, gap {gap} ms")

        # PCM file output: the source's length within one frame.
        pcm = s.path("out.wav")
        code, lines = probe(s, "player", win_lib, win_track, 1, capture.windows_path(pcm))
        check(code == 0, f"pcm player: exit {code}: {lines}")
        rate, channels, samples = capture.read_wave(pcm)
        frames = len(samples) // max(channels, 1)
        check(rate == 44100 and channels == 2, f"pcm format {rate} Hz, {channels} channels")
        check(abs(frames - TRACK_S * 44100) <= 1152, f"pcm holds {frames} frames")
        print(f"pcm file: {frames} frames for {int(TRACK_S * 44100)}")

        # Noise named .mp3: "Input stream error", code 3, and the probe ends.
        noise = s.path("noise.mp3")
        state = 12345
        blob = bytearray()
        for _ in range(200000):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            blob.append(state >> 23)
        noise.write_bytes(bytes(blob))
        code, lines = probe(s, "player", win_lib, capture.windows_path(noise), 1, timeout=60)
        check(code == 1 and "error code=3 text=Input stream error" in lines, f"noise: exit {code}: {lines}")

        # A library file that is no library.
        badlib = s.path("badlib")
        badlib.mkdir()
        (badlib / "Mpegdll.dll").write_bytes(b"MZ this is not a library\r\n" * 50)
        code, lines = probe(s, "load", capture.windows_path(badlib), timeout=60)
        check(code == 1 and "error code=0 text=Can't load MPEG library" in lines, f"bad library: {lines}")
        code, lines = probe(s, "load", win_lib, timeout=60)
        check(code == 0 and "loaded" in lines, f"good library: {lines}")

        # A WAV through the media control interface plays once.
        wav = capture.tone(s, "once.wav", 1.0, mp3=False)
        env, wave = capture.sink(s, "mci.wav")
        code, lines = probe(s, "mci", capture.windows_path(wav), 3000, env=env)
        check(code == 0, f"mci: exit {code}: {lines}")
        loud = capture.loud_runs(wave)
        check(len(loud) == 1 and abs(loud[0][2] - 1000) <= 20, f"one pass of 1000 ms expected: {loud}")
        print(f"media player: one pass of {loud[0][2]} ms")

        # The open stream handler's file is read access, exclusive: a second
        # open waits until the handler has closed it.
        streamed = s.path("stream.mp3")
        streamed.write_bytes(b"ID3 stream bytes")
        code, lines = probe(s, "stream", capture.windows_path(streamed), timeout=60)
        check(code == 0, f"stream: exit {code}: {lines}")
        for line in ("opened nonseekable=0", "second open=refused", "read count=4 res=1 text=ID3 ",
                     "closed reopen=allowed"):
            check(line in lines, f"stream: no {line!r} in {lines}")
        print("stream handlers: exclusive open, read, close")


harness.main(test)
