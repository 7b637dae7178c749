"""Setup programs of slidepack installer over time, on this architecture's own
Windows: an update over an earlier install of the same name; a second saver of
another name side by side (--no-select keeps the current saver); removing the
second with its uninstaller (/S) leaves the first, its selection and the shared
decoder library and sound file alone; removing the first, which is the current
saver, deselects it and removes the shared files too, while a saver of another
kind and the user's own files stay."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))
sys.path.insert(0, str(Path(__file__).resolve().parent / "installer"))

import harness
from harness import check
import fullscreen_support as fs
import installer_support as inst

FIRST = "Beach Scenes"
SECOND = "Harbour $Night"


def test():
    with inst.InstallerSession(1024, 768) as s:
        fs.warm_up(s)
        pictures = fs.make_pictures(s, [("dunes.jpg", "35x39", "gradient"), ("pier.bmp", "152x112", "bars")])
        old = fs.make_vyr(s, "old.vyr", pictures[:1], "--interval", "5")
        new = fs.make_vyr(s, "new.vyr", pictures, "--interval", "9", "--company", "Sea Ltd")
        harbour = fs.make_vyr(s, "harbour.vyr", pictures[1:], "--company", "Port Ltd")
        setup_old = s.make_setup(old, name=FIRST)
        setup_new = s.make_setup(new, name=FIRST)
        setup_harbour = s.make_setup(harbour, "--no-select", name=SECOND)

        s.boot_services()
        pristine = s.system_files()
        # Files that are not this installer's: another kind of saver and a user file.
        (s.sysdir / "Other.scr").write_bytes(b"MZ other saver")
        (s.sysdir / "notes.txt").write_bytes(b"mine")

        check(s.install(setup_old) == 0, "the first setup /S did not exit 0")
        s.wait_idle()
        first_path = s.reg_value(inst.DESKTOP_KEY, "SCRNSAVE.EXE")
        check(first_path, "the first install selected no saver")

        # The update replaces the data file and the key's texts, and adds nothing.
        check(s.install(setup_new) == 0, "the update's setup /S did not exit 0")
        s.wait_idle()
        check((s.sysdir / f"{FIRST}.vyr").read_bytes() == Path(new).read_bytes(), "the update left the old data file")
        check(s.system_files() - pristine == {f"{FIRST}.scr", f"{FIRST}.vyr", "Other.scr", "notes.txt"},
              f"after the update: {sorted(s.system_files() - pristine)}")
        check(s.reg_value(inst.UNINSTALL_KEY + FIRST, "Publisher") == "Sea Ltd", "the update kept the old Publisher")
        check(s.reg_value(inst.DESKTOP_KEY, "SCRNSAVE.EXE") == first_path, "the update changed the selection")

        # Side by side; --no-select keeps the selection.
        check(s.install(setup_harbour) == 0, "the second saver's setup /S did not exit 0")
        s.wait_idle()
        check({f"{SECOND}.scr", f"{SECOND}.vyr"} <= s.system_files(), "the second saver's files are missing")
        check(s.reg_values(inst.UNINSTALL_KEY + SECOND) is not None, "the second saver has no removal key")
        check(s.reg_value(inst.DESKTOP_KEY, "SCRNSAVE.EXE") == first_path, "--no-select changed the selection")

        # What a saver with a sound writes beside itself on its first run.
        (s.sysdir / "Mpegdll.dll").write_bytes(b"MZ decoder")
        (s.sysdir / "vyrcurrf.mp3").write_bytes(b"ID3 sound")

        code = s.uninstall(SECOND)
        check(code == 0, f"the second saver's uninstaller /S exit code {code}, expected 0")
        files = s.system_files()
        check(not {f"{SECOND}.scr", f"{SECOND}.vyr"} & files, "the second saver's files are still there")
        check({f"{FIRST}.scr", f"{FIRST}.vyr", "Mpegdll.dll", "vyrcurrf.mp3", "Other.scr", "notes.txt"} <= files,
              f"removing the second saver took others' files: {sorted(files - pristine)}")
        check((s.sysdir / f"{FIRST}.vyr").read_bytes() == Path(new).read_bytes(), "the first saver's data changed")
        check(s.reg_values(inst.UNINSTALL_KEY + FIRST) is not None, "the first saver's key went too")
        check(s.reg_value(inst.DESKTOP_KEY, "SCRNSAVE.EXE") == first_path, "removing the second changed the selection")
        check(not (s.programs / "Slidesaver" / SECOND).exists(), "the second saver's folder is still there")

        code = s.uninstall(FIRST)
        check(code == 0, f"the first saver's uninstaller /S exit code {code}, expected 0")
        left = s.system_files() - pristine
        check(left == {"Other.scr", "notes.txt"}, f"left in the system directory: {sorted(left)}")
        check(s.reg_value(inst.DESKTOP_KEY, "SCRNSAVE.EXE") is None, "the removed saver is still selected")
        check(s.reg_value(inst.DESKTOP_KEY, "ScreenSaveActive") == "0", "ScreenSaveActive is not 0")
        check(not (s.programs / "Slidesaver").exists(), "Program Files\\Slidesaver is still there")
        print(f"{s.winarch}: update, side by side, both removed; left {sorted(left)}")


harness.main(test)
