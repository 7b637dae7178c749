"""The data-file routines inside a real Windows process, both builds.

A probe program linked with this build's datafile library is installed in the
system directory under a saver's name and asked for the system directory, the
data-file path and the data it reads, started by its long and by its 8.3
short name; it also extracts the sound and the decoder library and opens the
data file for reading and writing at once.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

PROBE_PAYLOAD = b"slidesaver datafileprobe PROGRAM1 payload\n" * 3000


def probe(s, program, *args):
    """key -> value of the probe's output lines."""
    code, lines = s.run_program(program, *args, timeout=60)
    fields = {}
    for line in lines:
        key, _, value = line.partition("=")
        fields[key] = value
    fields["exit"] = code
    return fields


def launch_path(s, name):
    """The program's path as the screen-saver machinery starts it: a 32-bit
    saver from syswow64 itself (the 32-bit loader does not redirect a
    system32 path given from outside)."""
    return "C:\\windows\\" + harness.SYSDIR[s.arch] + "\\" + name


def system_file_nocase(s, name):
    """A system-directory file as Windows finds it: names compare without case,
    and replacing a file keeps the case of the name it had."""
    for f in s.sysdir.iterdir():
        if f.name.lower() == name.lower():
            return f
    raise harness.TestFailure(f"no {name} in {s.sysdir}")


def expect_ok(fields, what):
    check("error" not in fields, f"{what}: {fields.get('error')}")
    check(fields["exit"] == 0, f"{what}: exit code {fields['exit']}")


def test():
    with harness.Session() as s:
        exe = s.bin / "datafileprobe.exe"
        check(exe.exists(), f"{exe} is not built")
        windir = s.win_sysdir

        # Fixtures made with the native authoring tool.
        pictures = []
        for name, size, kind in (("one.jpg", "35x39", "gradient"), ("two.bmp", "152x112", "checker")):
            pictures.append(s.path(name))
            s.slidepack("picture", s.path(name), "--size", size, "--kind", kind)
        song = s.path("Song.Mp3")
        song.write_bytes(bytes((i * 37 + 11) & 0xFF for i in range(70001)))
        vyr = s.path("beach.vyr")
        s.slidepack("create", vyr, "--sound-off-value", "2", *pictures, "--sound", song)

        # Started by its long name: the system directory as the program sees it
        # (system32 for both builds; a 32-bit program's is syswow64 underneath).
        s.install(vyr=vyr, program=exe, scr_name="Beach Scenes.scr")
        long_path = launch_path(s, "Beach Scenes.scr")
        check((s.sysdir / "Beach Scenes.vyr").exists(), "the data file was not installed")
        paths = probe(s, long_path, "paths")
        expect_ok(paths, "paths")
        check(paths["sysdir"].lower() == windir.lower(), f"system directory {paths['sysdir']!r}")
        check(paths["datafile"] == paths["sysdir"] + "\\Beach Scenes.vyr", f"data file {paths['datafile']!r}")
        check(paths["decoder"] == paths["sysdir"] + "\\Mpegdll.dll", f"decoder library {paths['decoder']!r}")
        check(paths["exe"].endswith("\\Beach Scenes.scr"), f"executable {paths['exe']!r}")

        counts = probe(s, long_path, "counts")
        expect_ok(counts, "counts")
        check((counts["images"], counts["sounds"], counts["soundoff"]) == ("2", "1", "2"), f"counts {counts}")

        # Started by its 8.3 name: the data file is still the long name's.
        short = probe(s, long_path, "short", long_path)
        expect_ok(short, "short")
        short_path = short["short"]
        check("~" in short_path and " " not in short_path, f"no 8.3 name: {short_path!r}")
        by_short = probe(s, short_path, "paths")
        expect_ok(by_short, "paths by the short name")
        print(f"module name as given: {by_short['module']!r}")
        check(by_short["datafile"] == paths["datafile"], f"by {short_path}: data file {by_short['datafile']!r}")
        counts = probe(s, short_path, "counts")
        expect_ok(counts, "counts by the short name")
        check(counts["images"] == "2", f"by {short_path}: {counts}")

        # The sound, written next to the data file, twice.
        for attempt in (1, 2):
            sound = probe(s, long_path, "sound")
            expect_ok(sound, f"sound, attempt {attempt}")
            check(sound["index"] == "2", f"sound entry {sound['index']}")
            check(sound["soundfile"] == paths["sysdir"] + "\\vyrcurrf.Mp3", f"sound file {sound['soundfile']!r}")
            written = s.system_file("vyrcurrf.Mp3")
            check(written.exists() and written.read_bytes() == song.read_bytes(),
                  "the extracted sound differs from the stored one")

        # The decoder library from the program's own resource; none by another name.
        library = probe(s, long_path, "library")
        expect_ok(library, "library")
        check(s.system_file("Mpegdll.dll").read_bytes() == PROBE_PAYLOAD, "Mpegdll.dll is not PROGRAM1")
        missing = probe(s, long_path, "resource", "PROGRAM2")
        check(missing.get("error") == "EResNotFound message=Resource PROGRAM2 not found", f"resource: {missing}")

        # Readers and the settings writer at the same time.
        share = probe(s, long_path, "share", paths["datafile"])
        expect_ok(share, "share")
        check(share.get("share") == "ok", f"share: {share}")

        # Base-name rules with real executables.
        for scr_name, data_name in (("my.photos.scr", "my.vyr"), ("nodot", ".vyr")):
            s.install(program=exe, scr_name=scr_name)
            named = probe(s, launch_path(s, scr_name), "paths")
            expect_ok(named, scr_name)
            check(named["datafile"] == paths["sysdir"] + "\\" + data_name, f"{scr_name}: {named['datafile']!r}")

        # A data-file path far longer than 80 characters opens whole.
        deep = s.scratch
        for part in ("a" * 40, "b" * 40, "c" * 40):
            deep = deep / part
        deep.mkdir(parents=True)
        (deep / "Beach.vyr").write_bytes(vyr.read_bytes())
        win_deep = "Z:" + str(deep / "Beach.vyr").replace("/", "\\")
        check(len(win_deep) > 120, "the deep path is not long")
        counts = probe(s, long_path, "counts", win_deep)
        expect_ok(counts, "counts of the deep path")
        check(counts["images"] == "2", f"deep path: {counts}")

        # A stored sound name that tries to leave the system directory, and
        # characters Windows refuses in names: still vyrcurrf<extension> there.
        for stored, ext in (("Song.mp3/../../../evil", ".evil"), ('Song.m?p*3<"|>', ".mp3")):
            hostile = s.path("hostile.vyr")
            s.slidepack("create", hostile, "--force", pictures[0], "--name", stored, "--sound", song)
            outside = (s.sysdir.parent, s.sysdir.parent.parent)  # C:\windows and the drive C:
            before = [set(p.name for p in d.iterdir()) for d in outside]
            sound = probe(s, long_path, "sound", "Z:" + str(hostile).replace("/", "\\"))
            expect_ok(sound, f"sound named {stored!r}")
            check(sound["soundfile"] == paths["sysdir"] + "\\vyrcurrf" + ext, f"{stored!r}: {sound['soundfile']!r}")
            check(system_file_nocase(s, "vyrcurrf" + ext).read_bytes() == song.read_bytes(),
                  f"{stored!r}: the sound file differs")
            check([set(p.name for p in d.iterdir()) for d in outside] == before, f"{stored!r}: a file outside")

        # A missing file: the platform's open error with the path.
        missing_path = paths["sysdir"] + "\\absent.vyr"
        absent = probe(s, long_path, "counts", missing_path)
        check(absent.get("error", "").startswith(f'EFOpenError message=Cannot open file "{missing_path}". '),
              f"missing file: {absent}")

        # A damaged file: a clear error naming it, and the file left as it was.
        broken = bytearray(vyr.read_bytes())
        broken[1096:1100] = (0x7FFFFFFF).to_bytes(4, "little")
        bad = s.path("broken.vyr")
        bad.write_bytes(bytes(broken))
        win_bad = "Z:" + str(bad).replace("/", "\\")
        damaged = probe(s, long_path, "counts", win_bad)
        check(damaged.get("error", "").startswith(f'EDataFileCorrupt message=The data file "{win_bad}" is damaged'),
              f"damaged file: {damaged}")
        check(bad.read_bytes() == bytes(broken), "the damaged file was changed")


if __name__ == "__main__":
    harness.main(test)
