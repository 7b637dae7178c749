"""The settings dialog when it could not read the data file as it opened: held
open by another program with no sharing, or not there yet. Its Apply must not
write bytes that it never read: once the file can be read, every byte outside
the fields that the controls stand for stays as it was."""
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "configdriver"))
sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness  # noqa: E402
import fullscreen_support as fs  # noqa: E402
from harness import check, wait_until  # noqa: E402
from configdialog import *  # noqa: E402,F401,F403

HOLD_MS = 120000


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def start_lock(s, target, name):
    """Holds `target` open with no sharing; returns (process, release file)."""
    exe = s.bin / "filelock.exe"
    check(exe.exists(), f"{exe} is not built")
    ready, release = s.path(f"{name}.ready"), s.path(f"{name}.release")
    proc = s.start(windows_path(target), windows_path(ready), windows_path(release), HOLD_MS, program=str(exe))
    wait_until(lambda: ready.exists() and ready.read_text().strip(), 40, 0.1, "filelock to hold the data file")
    check(ready.read_text().strip() == "locked=1", f"filelock: {ready.read_text()!r}")
    return proc, release


def end_lock(proc, release):
    release.write_text("go")
    code = proc.wait()
    check(code == 0, f"filelock ended with {code}")


def check_start_values(d):
    check(all(effects(d)), "not every effect is ticked")
    check(d[COMBO]["text"] == "Original" and d[SPIN]["text"] == "5", "not the start values")
    check(checked(d, NORMALIZE) and checked(d, SOUND_ON), "not Normalize and sound On")


def expected_after_randomize(original):
    # The controls' start values with Randomize, laid over the file's record.
    return patched(original, image_size=1, interval=5, sequence=0, sound_off=0, flags={k: 1 for k in range(16)})


def apply_randomize(dialog):
    dialog.click(RANDOMIZE)
    dialog.wait_for(lambda d: d[APPLY]["enabled"] == 1 and checked(d, RANDOMIZE), "Randomize to enable Apply")
    dialog.click(APPLY)


def compare(written, expected):
    check(len(written) == len(expected), f"the file has {len(written)} bytes, expected {len(expected)}")
    wrong = [i for i in range(len(expected)) if written[i] != expected[i]]
    check(not wrong, f"{len(wrong)} bytes differ, the first at offset {wrong[:1]}")


def test_locked_at_opening(s):
    original = data_file(settings_record(image_size=0, interval=17, sequence=1, sound_off=1))
    vyr = s.path("locked.vyr")
    vyr.write_bytes(original)
    s.install(vyr=vyr)
    target = s.system_file("slidesaver.vyr")
    lock, release = start_lock(s, target, "locked")
    try:
        # The load's error box comes while the dialog is being created, before
        # its window shows.
        started = {}
        opener = threading.Thread(target=lambda: started.update(dialog=Dialog(s, "/c")))
        opener.start()
        try:
            texts = fs.press_box(s, 30000)
        finally:
            opener.join(60)
        check("dialog" in started, "the dialog did not show after its load's error box")
        dialog = started["dialog"]
        check(texts is not None, "the load showed no error box")
        check(any("slidesaver.vyr" in t.lower() for t in texts), f"the load's error box says {texts!r}")
        print(f"load while the file is held: error box {texts!r}")
        d = dialog.dump()
        check_start_values(d)
        check(all(d[c]["text"] == "" for c in (ED_URL, ED_COMPANY, ED_COPYRIGHT)), "author texts shown")

        # Still held: Apply reports the open and writes nothing.
        apply_randomize(dialog)
        caption, text, owner = dialog.message_box()
        check("slidesaver.vyr" in text.lower(), f"the write's error box says {text!r}")
        dialog.wait_for(lambda d: d[APPLY]["enabled"] == 0, "Apply to stay disabled")
        print(f"Apply while the file is held: error box {text!r}")
    finally:
        end_lock(lock, release)
    check(target.read_bytes() == original, "the file changed while it was held")

    # Free again: the next Apply writes the controls over the file's own record.
    dialog.click(NORMALIZE)
    dialog.wait_for(lambda d: checked(d, NORMALIZE), "Normalize")
    apply_randomize(dialog)
    dialog.wait_for(lambda d: d[APPLY]["enabled"] == 0, "Apply to disable itself")
    expected = expected_after_randomize(original)
    wait_until(lambda: target.read_bytes() != original, 10, 0.1, "the applied record")
    check(dialog.no_message_box(), "Apply on the freed file showed an error")
    compare(target.read_bytes(), expected)
    dialog.click(CANCEL)
    check(dialog.exit_code() == 0, "Cancel did not end the program")
    print("Apply once the file was free: only the controls' fields changed")


def test_appearing_after_opening(s):
    s.install()
    target = s.system_file("slidesaver.vyr")
    dialog = Dialog(s, "/c")
    check_start_values(dialog.dump())
    original = data_file(settings_record(image_size=0, interval=17, sequence=1, sound_off=1))
    target.write_bytes(original)
    s.installed.append(target)
    apply_randomize(dialog)
    dialog.wait_for(lambda d: d[APPLY]["enabled"] == 0, "Apply to disable itself")
    wait_until(lambda: target.read_bytes() != original, 10, 0.1, "the applied record")
    check(dialog.no_message_box(), "Apply on the new file showed an error")
    compare(target.read_bytes(), expected_after_randomize(original))
    dialog.click(OK)
    check(dialog.exit_code() == 0, "OK did not end the program")
    print("Apply on a file that appeared after opening: only the controls' fields changed")


def test():
    with harness.Session() as s:
        for case in (test_locked_at_opening, test_appearing_after_opening):
            print(f"-- {case.__name__}")
            case(s)
            s._clean_system_dir()


harness.main(test)
