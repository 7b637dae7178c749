"""The decoder library as an outside caller meets it, loaded by name under
Wine: Restart of a newly opened stream writes no end flag that belongs to an
earlier stream, and a file name in the ANSI code page opens its file."""
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "soundprobe"))

import capture  # noqa: E402
import harness  # noqa: E402
from harness import check  # noqa: E402


def probe(s, *args, timeout=90):
    exe = s.bin / "mpegdllprobe.exe"
    check(exe.exists(), f"{exe} is not built")
    p = s.start(*args, program=str(exe))
    code = p.wait(timeout=timeout)
    lines = p.output().splitlines()
    check(code == 0, f"mpegdllprobe {args[0]}: exit {code}: {lines}")
    return {k: v for line in lines for k, v in harness.parse_fields(line).items()}, lines


def test():
    with harness.Session() as s:
        dll = s.build / "sound" / "mpegdll" / "Mpegdll.dll"
        check(dll.exists(), f"{dll} is not built")
        libdir = s.path("lib")
        libdir.mkdir()
        shutil.copyfile(dll, libdir / "Mpegdll.dll")
        track = capture.tone(s, "tone.mp3", 0.5)
        win_lib, win_track = capture.windows_path(libdir), capture.windows_path(track)

        fields, lines = probe(s, "restart-flag", win_lib, win_track, capture.windows_path(s.path("out.wav")))
        check(fields.get("end") == "1", f"the first stream's playback did not end: {lines}")
        check(fields.get("r") == "0" and fields.get("le") == "0", f"Restart after Open failed: {lines}")
        for key in ("flag_after", "flag_later"):
            check(fields.get(key) == "0x55", f"the previous stream's flag was written ({key}): {lines}")
        print("Restart after Open: r=0 LastError 0; the earlier stream's flag kept 0x55, also after Close")

        names = s.path("names")
        names.mkdir()
        fields, lines = probe(s, "ansi-name", win_lib, win_track, capture.windows_path(names))
        check(fields.get("lossy") == "0", f"the ANSI code page cannot spell the name: {lines}")
        check(fields.get("le") is not None, f"no result: {lines}")
        ansi = [l for l in lines if l.startswith("ansi ")]
        check(ansi == ["ansi le=0"], f"the name in code page {fields.get('acp')} did not open: {lines}")
        print(f"a name in code page {fields.get('acp')} opens; {[l for l in lines if l.startswith('utf8 ')]}")


harness.main(test)
