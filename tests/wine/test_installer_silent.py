"""slidepack installer's setup program run with /S on this architecture's own
Windows (--arch x86_64: 64-bit Windows, i686: 32-bit Windows): exit code 0;
exactly NAME.scr (this Windows's saver build) and NAME.vyr added to the system
directory and the uninstaller in Program Files; the saver selected and the
removal key filled from the data file's texts; installer and uninstaller with a
version resource and an icon; the saver started from the selected path shows
its first picture and a key ends it."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))
sys.path.insert(0, str(Path(__file__).resolve().parent / "installer"))

import harness
from harness import check
import fullscreen_support as fs
import installer_support as inst

NAME = "Beach Scenes"
# Texts that would change an NSIS script if they were not escaped.
COMPANY = 'Sea & Sand "Ltd" $WINDIR `x` ${NSISDIR}'
URL = "http://example.org/beach?a=$1&b={2}"


def test():
    with inst.InstallerSession(1024, 768) as s:
        fs.warm_up(s)
        pictures = fs.make_pictures(s, [("dunes.jpg", "613x411", "caption"), ("pier.bmp", "1300x901", "bars")])
        vyr = fs.make_vyr(s, f"{NAME}.vyr", pictures, "--interval", "30", "--background", "#204060",
                          "--company", COMPANY, "--url", URL, "--copyright", "(c) 2026 Sea & Sand")
        setup = s.make_setup(vyr)
        inst.check_version_and_icon(setup, NAME)

        s.reg_set(inst.DESKTOP_KEY, "ScreenSaveTimeOut", "REG_SZ", "420")
        s.boot_services()
        before = s.system_files()
        code = s.install(setup)
        check(code == 0, f"setup /S exit code {code}, expected 0")
        s.wait_idle()

        added = s.system_files() - before
        check(added == {f"{NAME}.scr", f"{NAME}.vyr"}, f"files added to the system directory: {sorted(added)}")
        build = s.bin / "slidesaver.scr"
        check((s.sysdir / f"{NAME}.scr").read_bytes() == build.read_bytes(),
              f"{NAME}.scr is not the {s.arch} build {build}")
        check((s.sysdir / f"{NAME}.vyr").read_bytes() == Path(vyr).read_bytes(), f"{NAME}.vyr is not the data file")
        folder = s.programs / "Slidesaver" / NAME
        check(sorted(p.name for p in folder.iterdir()) == ["uninstall.exe"],
              f"{folder} holds {sorted(p.name for p in folder.iterdir())}")
        inst.check_version_and_icon(folder / "uninstall.exe", NAME)
        if s.winarch == "win64":
            check(not (s.prefix / "drive_c" / "windows" / "syswow64" / f"{NAME}.scr").exists(),
                  "the saver went to SysWOW64")

        uninstaller = s.windows_path(folder / "uninstall.exe")
        values = s.reg_values(inst.UNINSTALL_KEY + NAME)
        check(values is not None, f"no key {inst.UNINSTALL_KEY + NAME}")
        expected = {
            "DisplayName": ("REG_SZ", f"{NAME} (screen saver)"),
            "DisplayVersion": ("REG_SZ", inst.VERSION),
            "Publisher": ("REG_SZ", COMPANY),
            "URLInfoAbout": ("REG_SZ", URL),
            "UninstallString": ("REG_SZ", f'"{uninstaller}"'),
            "QuietUninstallString": ("REG_SZ", f'"{uninstaller}" /S'),
            "DisplayIcon": ("REG_SZ", f'"{uninstaller}",0'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        for key, want in expected.items():
            check(values.get(key) == want, f"{key}: {values.get(key)}, expected {want}")
        kb = int(values["EstimatedSize"][1], 16)
        least = ((s.sysdir / f"{NAME}.scr").stat().st_size + Path(vyr).stat().st_size) // 1024
        check(least <= kb <= least + 1024, f"EstimatedSize {kb} KB, expected {least} KB and the uninstaller")

        selected = s.reg_value(inst.DESKTOP_KEY, "SCRNSAVE.EXE")
        check(selected and selected.lower().startswith("c:\\windows\\system32\\") and selected.lower().endswith(".scr"),
              f"SCRNSAVE.EXE {selected!r}")
        check(s.reg_value(inst.DESKTOP_KEY, "ScreenSaveActive") == "1", "ScreenSaveActive is not 1")
        check(s.reg_value(inst.DESKTOP_KEY, "ScreenSaveTimeOut") == "420", "the time-out was changed")

        # The saver as the system starts it: by the selected path.
        expected_frame = fs.render_frame(s, vyr, "1024x768")
        proc = s.start("/s", program=selected)
        fs.wait_saver_window(s, timeout=60)
        fs.wait_for_pixels(s, expected_frame, 0, 0, timeout=30)
        s.key("space")
        code = proc.wait()
        check(code == 0, f"the saver's exit code {code} after the key, expected 0")
        print(f"{s.winarch}: installed {sorted(added)}, SCRNSAVE.EXE={selected}, EstimatedSize {kb} KB; "
              f"the saver showed its first picture and ended on a key")


harness.main(test)
