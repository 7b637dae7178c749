"""The settings dialog of the real saver, started with /c: what it shows of a
data file, what Apply, OK and Cancel write (compared byte for byte), and what
it does without a data file."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "configdriver"))

import harness  # noqa: E402
from harness import check  # noqa: E402
from configdialog import *  # noqa: E402,F401,F403

# id: (class, parent id, left, top, width, height, text) at 96 DPI; the pages'
# places come from the page control and are checked apart.
LAYOUT = {
    PAGES: ("SysTabControl32", 0, 8, 8, 441, 286, ""),
    BEVEL: (None, 0, 8, 301, 440, 8, ""),
    OK: ("Button", 0, 202, 309, 81, 28, "OK"),
    CANCEL: ("Button", 0, 285, 309, 81, 28, "Cancel"),
    APPLY: ("Button", 0, 368, 309, 81, 28, "Apply"),
    GROUP1: ("Button", SHEET1, 8, 8, 417, 49, " Images time interval && Size "),
    LABEL7: ("Static", GROUP1, 16, 22, 46, 15, "Intervals"),
    SPIN: ("Edit", GROUP1, 72, 19, 41, 23, None),
    LABEL8: ("Static", GROUP1, 120, 22, 49, 15, "Seconds"),
    LABEL9: ("Static", GROUP1, 184, 22, 68, 15, "Images Size"),
    COMBO: ("ComboBox", GROUP1, 264, 19, 145, 22, None),
    GROUP3: ("Button", SHEET1, 7, 60, 418, 42, "   Sequence  "),
    STATIC4: ("Static", GROUP3, 15, 17, 174, 18, "Check order to your screen saver. "),
    NORMALIZE: ("Button", GROUP3, 232, 16, 73, 17, "Normalize"),
    RANDOMIZE: ("Button", GROUP3, 317, 16, 73, 17, "Randomize"),
    GROUP2: ("Button", SHEET1, 8, 108, 417, 97, " Effects "),
    GROUP4: ("Button", SHEET1, 7, 210, 418, 42, "   Sound  "),
    STATIC1: ("Static", GROUP4, 15, 17, 211, 18, "Check Sound on/off to your screen saver. "),
    SOUND_ON: ("Button", GROUP4, 232, 16, 73, 17, "On"),
    SOUND_OFF: ("Button", GROUP4, 317, 16, 73, 17, "Off"),
    GROUP5: ("Button", SHEET2, 7, 10, 418, 101, "   Author Information  "),
    STATIC2: ("Static", GROUP5, 15, 21, 29, 19, "URL"),
    STATIC3: ("Static", GROUP5, 15, 45, 94, 19, "Company Name"),
    STATIC5: ("Static", GROUP5, 15, 68, 56, 19, "Copyright"),
    ED_URL: ("Edit", GROUP5, 128, 19, 273, 23, None),
    ED_COMPANY: ("Edit", GROUP5, 128, 43, 273, 23, None),
    ED_COPYRIGHT: ("Edit", GROUP5, 128, 67, 273, 23, None),
    LABEL1: ("Static", SHEET2, 16, 128, 380, 15, ""),
    LABEL2: ("Static", SHEET2, 16, 141, 395, 15, ""),
    LABEL3: ("Static", SHEET2, 16, 154, 372, 15, ""),
    LABEL4: ("Static", SHEET2, 16, 168, 336, 15, ""),
}
EFFECTS = [  # k: caption, left, top, width, height
    (" Blind Horizental", 310, 55, 100, 17), (" Blind Vertical", 310, 73, 100, 15),
    (" Bias Left Up", 194, 55, 100, 17), (" Bias Right Up", 194, 73, 100, 15),
    (" Bias Left Down", 194, 20, 100, 17), (" Bias Right Down", 194, 39, 100, 15),
    (" Zoom In", 310, 21, 100, 17), (" Zoom Out", 310, 39, 100, 15),
    (" Slide Down", 104, 72, 84, 17), (" Slide Up", 104, 55, 84, 15),
    (" Slide Left", 104, 20, 84, 17), (" Slide Right", 104, 39, 84, 15),
    (" Wipe Down", 13, 72, 84, 17), (" Wipe Up", 13, 55, 84, 15),
    (" Wipe Left", 13, 20, 84, 17), (" Wipe Right", 13, 38, 84, 15),
]


def check_layout(d):
    form = d["form"]
    check(form["text"] == CAPTION, f"caption {form['text']!r}")
    check((form["client_w"], form["client_h"]) == (456, 341), f"client area {form['client_w']}x{form['client_h']}")
    style = form["style"]
    check(style & WS_CAPTION == WS_CAPTION, "the form has no caption bar")
    check(not style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), "the caption bar has buttons")
    check(not style & WS_THICKFRAME, "the border is sizeable")
    centre_x = form["x"] + form["w"] / 2
    centre_y = form["y"] + form["h"] / 2
    check(abs(centre_x - form["screen_w"] / 2) <= 1 and abs(centre_y - form["screen_h"] / 2) <= 1,
          f"not centred: window at {form['x']},{form['y']} size {form['w']}x{form['h']}")

    expected = dict(LAYOUT)
    for k, (caption, left, top, width, height) in enumerate(EFFECTS):
        expected[FIRST_EFFECT + k] = ("Button", GROUP2, left, top, width, height, caption)
    for cid, (cls, parent, left, top, width, height, text) in expected.items():
        check(cid in d, f"control {cid} is missing")
        c = d[cid]
        where = f"control {cid} ({c['class']} {c['text']!r})"
        if cls:
            check(c["class"].lower() == cls.lower(), f"{where}: class {c['class']}, expected {cls}")
        check(c["parent_id"] == parent, f"{where}: parent {c['parent_id']}, expected {parent}")
        # A text, check box or radio button may be wider than its place, where
        # its caption needs it in the font as rendered; it keeps the place.
        grows = c["class"].lower() == "static" or (c["class"].lower() == "button" and c["style"] & 0xF in (2, 4))
        at = (c["x"], c["y"], c["h"]) == (left, top, height)
        check(at and (c["w"] >= width if grows else c["w"] == width),
              f"{where}: at {c['x']},{c['y']} {c['w']}x{c['h']}, expected {left},{top} {width}x{height}")
        if text is not None:
            check(c["text"] == text, f"{where}: text {c['text']!r}, expected {text!r}")
    for k in range(16):
        c = d[FIRST_EFFECT + k]
        hidden = k in HIDDEN_EFFECTS
        check(c["visible"] == (0 if hidden else 1) and c["enabled"] == (0 if hidden else 1),
              f"effect box {k}: visible={c['visible']} enabled={c['enabled']}")
    for cid in (ED_URL, ED_COMPANY, ED_COPYRIGHT):
        check(d[cid]["enabled"] == 0, f"author edit {cid} is enabled")

    # The pages lie inside the page control, below its tabs; only the first shows.
    pages = d[PAGES]
    for sheet in (SHEET1, SHEET2):
        p = d[sheet]
        check(p["parent_id"] == 0 and pages["x"] < p["x"] and pages["y"] + 10 < p["y"]
              and p["x"] + p["w"] < pages["x"] + pages["w"] and p["y"] + p["h"] < pages["y"] + pages["h"],
              f"page {sheet} at {p['x']},{p['y']} {p['w']}x{p['h']} is not inside the page control")
    check(d[SHEET1]["visible"] == 1 and d[SHEET2]["visible"] == 0, "the first page is not the one shown")
    check(d[PAGES]["cursel"] == 0, "the first tab is not selected")
    check(d[COMBO]["items"] == ["Original", "Fit to screen"], f"combo items {d[COMBO]['items']}")
    check(d[COMBO]["style"] & 0x3 == 0x2, "the combo box has no edit field (CBS_DROPDOWN)")
    buttons, spin = d[SPIN_BUTTONS], d[SPIN]
    check(buttons["parent_id"] == GROUP1 and buttons["class"] == "msctls_updown32"
          and spin["x"] < buttons["x"] and buttons["x"] + buttons["w"] <= spin["x"] + spin["w"]
          and spin["y"] <= buttons["y"] and buttons["y"] + buttons["h"] <= spin["y"] + spin["h"],
          "the spin box's buttons are not inside it")


def check_tab_order(dialog, d):
    # Page control, the first page's groups (interval and size, effects,
    # sequence, sound), then the buttons; the hidden boxes and the disabled
    # Apply are skipped, and each radio pair is one stop (the selected one).
    order = dialog.tab_order()
    sequence_stop = NORMALIZE if checked(d, NORMALIZE) else RANDOMIZE
    sound_stop = SOUND_ON if checked(d, SOUND_ON) else SOUND_OFF
    effects = [FIRST_EFFECT + k for k in range(16) if k not in HIDDEN_EFFECTS]
    expected = [PAGES, SPIN, COMBO, *effects, sequence_stop, sound_stop, OK, CANCEL]
    if d[APPLY]["enabled"]:
        expected.append(APPLY)
    check(order == expected, f"tab order {order}, expected {expected}")
    for first, second in ((NORMALIZE, RANDOMIZE), (SOUND_ON, SOUND_OFF)):
        check(d[first]["style"] & WS_GROUP and not d[second]["style"] & WS_GROUP,
              f"radio buttons {first}, {second} do not form one group")


def test_shows_and_applies(s):
    flags = [1 if k % 3 == 0 else (0 if k % 3 == 1 else 2) for k in range(16)]
    original = data_file(settings_record(image_size=0, interval=17, sequence=0, sound_off=1, flags=flags))
    vyr = s.path("shown.vyr")
    vyr.write_bytes(original)
    s.install(vyr=vyr)
    target = s.system_file("slidesaver.vyr")

    dialog = Dialog(s, "/c")
    d = dialog.dump()
    check_layout(d)
    check(effects(d) == [f == 1 for f in flags], f"effect boxes {effects(d)} for flags {flags}")
    check(d[COMBO]["text"] == "Fit to screen", f"combo shows {d[COMBO]['text']!r}")
    check(d[SPIN]["text"] == "17", f"spin box shows {d[SPIN]['text']!r}")
    check(checked(d, RANDOMIZE) and not checked(d, NORMALIZE), "sequence is not Randomize")
    check(checked(d, SOUND_OFF) and not checked(d, SOUND_ON), "sound is not Off")
    check(d[ED_URL]["text"] == "http://example.invalid/saver", f"URL {d[ED_URL]['text']!r}")
    check(d[ED_COMPANY]["text"] == "Company & Sons", f"company {d[ED_COMPANY]['text']!r}")
    check(d[ED_COPYRIGHT]["text"] == "(c) 1999", f"copyright {d[ED_COPYRIGHT]['text']!r}")
    check(d[APPLY]["enabled"] == 0, "Apply is enabled after loading")
    check_tab_order(dialog, d)

    # The user's changes, through the controls' own messages.
    dialog.set_text(SPIN, "42")
    dialog.select(COMBO, 0)
    dialog.click(NORMALIZE)
    dialog.click(SOUND_ON)
    dialog.click(FIRST_EFFECT + 15)  # Wipe Right: ticked (flag 1) -> cleared
    dialog.click(FIRST_EFFECT + 13)  # Wipe Up: flag 0 -> ticked
    dialog.click(FIRST_EFFECT + 0)  # hidden: must stay as loaded
    d = dialog.wait_for(lambda d: checked(d, FIRST_EFFECT + 13) and not checked(d, FIRST_EFFECT + 15)
                        and checked(d, NORMALIZE) and checked(d, SOUND_ON), "the clicks to arrive")
    check(d[APPLY]["enabled"] == 1, "Apply stays disabled after changes")
    check(checked(d, FIRST_EFFECT + 0) == (flags[0] == 1), "a click changed a hidden box")
    check(target.read_bytes() == original, "the file changed before Apply")

    dialog.click(APPLY)
    d = dialog.wait_for(lambda d: d[APPLY]["enabled"] == 0, "Apply to disable itself")
    expected_flags = {k: 1 if f == 1 else 0 for k, f in enumerate(flags)}
    expected_flags[15], expected_flags[13] = 0, 1
    expected = patched(original, image_size=1, interval=42, sequence=1, sound_off=0, flags=expected_flags)
    wait_until(lambda: target.read_bytes() == expected, 10, 0.1, "the applied record")
    print("Apply wrote exactly the edited fields")
    focused = harness.parse_fields(dialog.driver("focus", dialog.hwnd)[0]).get("id")
    check(focused == str(OK), f"the disabled Apply handed the focus to {focused}, not to OK")

    # Changes after Apply and then Cancel: the applied state stays.
    dialog.set_text(SPIN, "43")
    dialog.click(CANCEL)
    code = dialog.exit_code()
    check(code == 0, f"exit code {code} after Cancel")
    check(target.read_bytes() == expected, "Cancel after Apply changed the file")


def test_cancel_and_plain_ok_write_nothing(s):
    original = data_file(settings_record(sound_off=2, interval=-3))
    vyr = s.path("plain.vyr")
    vyr.write_bytes(original)
    s.install(vyr=vyr)
    target = s.system_file("slidesaver.vyr")
    before = stamp(target)

    dialog = Dialog(s, "/c")
    d = dialog.dump()
    check(checked(d, SOUND_ON) and not checked(d, SOUND_OFF), "SoundOff 2 does not show as On")
    check(d[SPIN]["text"] == "0", f"interval -3 shows {d[SPIN]['text']!r}, expected '0'")
    check(d[APPLY]["enabled"] == 0, "Apply is enabled after loading")
    dialog.click(OK)
    check(dialog.exit_code() == 0, "OK did not end the program")
    check(target.read_bytes() == original and stamp(target) == before, "OK without a change wrote the file")
    print("OK without a change: file and time unchanged")

    dialog = Dialog(s, "/c")
    dialog.set_text(SPIN, "9")
    dialog.click(RANDOMIZE)
    dialog.click(FIRST_EFFECT + 2)
    dialog.wait_for(lambda d: checked(d, RANDOMIZE) and not checked(d, FIRST_EFFECT + 2), "the clicks")
    dialog.click(CANCEL)
    check(dialog.exit_code() == 0, "Cancel did not end the program")
    check(target.read_bytes() == original and stamp(target) == before, "Cancel wrote the file")
    print("Cancel: file and time unchanged")


def test_ok_writes_typed_texts(s):
    original = data_file(settings_record(sound_off=2, interval=-3, flags=[1, 2, 1, 1, 1, 1, 0, -1] + [1] * 8))
    vyr = s.path("typed.vyr")
    vyr.write_bytes(original)
    s.install(vyr=vyr)
    target = s.system_file("slidesaver.vyr")

    dialog = Dialog(s, "/c")
    dialog.set_text(SPIN, "abc")  # letters count as 0, and the box shows 0
    d = dialog.wait_for(lambda d: d[SPIN]["text"] == "0", "the spin box to show 0")
    check(d[APPLY]["enabled"] == 1, "typing did not enable Apply")
    dialog.set_text(COMBO, "original")  # not the exact item: fit to screen
    d = dialog.dump()
    check(d[COMBO]["text"] == "original", f"combo text {d[COMBO]['text']!r}")
    dialog.click(OK)
    check(dialog.exit_code() == 0, "OK did not end the program")
    expected = patched(original, image_size=0, interval=0, sound_off=0,
                       flags={1: 0, 6: 0, 7: 0})
    check(target.read_bytes() == expected, "OK did not write the expected record")
    print("OK: letters stored as 0, 'original' as fit to screen, SoundOff 2 as 0, hidden flags as 0/1")


def test_spin_buttons_and_short_file(s):
    original = data_file(settings_record(interval=1))[:300]  # ends inside the effect flags
    padded = original + bytes(1096 - len(original))
    loaded = [int_at(padded, FLAGS + 4 * k) == 1 for k in range(16)]
    check(any(loaded) and not all(loaded), "the cut must fall inside the flags")
    vyr = s.path("short.vyr")
    vyr.write_bytes(original)
    s.install(vyr=vyr)
    target = s.system_file("slidesaver.vyr")

    dialog = Dialog(s, "/c")
    d = dialog.dump()
    check(d[SPIN]["text"] == "1", f"spin box {d[SPIN]['text']!r}")
    check(effects(d) == loaded, f"effect boxes {effects(d)}, expected {loaded} from the short record")
    check(d[ED_URL]["text"] == "", "a record cut before the texts showed a URL")
    dialog.updown(1)
    dialog.wait_for(lambda d: d[SPIN]["text"] == "2", "the up button")
    dialog.updown(-1)
    dialog.updown(-1)
    dialog.updown(-1)  # below 0 the box shows 0
    d = dialog.wait_for(lambda d: d[SPIN]["text"] == "0", "the down button")
    dialog.updown(1)
    dialog.key(SPIN, VK_UP)
    dialog.key(SPIN, VK_UP)
    d = dialog.wait_for(lambda d: d[SPIN]["text"] == "3", "the up button and arrow key")
    dialog.click(APPLY)
    dialog.wait_for(lambda d: d[APPLY]["enabled"] == 0, "Apply to disable itself")
    expected = patched(padded, image_size=1, interval=3, sequence=1, sound_off=0,
                       flags={k: 1 if on else 0 for k, on in enumerate(loaded)})
    wait_until(lambda: target.read_bytes() == expected, 10, 0.1, "the short file lengthened to 1096 bytes")
    dialog.click(CANCEL)
    check(dialog.exit_code() == 0, "Cancel did not end the program")
    print("spin buttons and arrow keys step the value; a 300-byte file became 1096 bytes")


def test_no_data_file(s):
    s.install()
    target = s.system_file("slidesaver.vyr")
    dialog = Dialog(s)  # no arguments: the settings dialog too
    d = dialog.dump()
    check(all(effects(d)), "not every effect is ticked")
    check(d[COMBO]["text"] == "Original" and d[SPIN]["text"] == "5", "not the start values")
    check(checked(d, NORMALIZE) and checked(d, SOUND_ON), "not Normalize and sound On")
    check(all(d[c]["text"] == "" for c in (ED_URL, ED_COMPANY, ED_COPYRIGHT)), "author texts not empty")
    check(d[APPLY]["enabled"] == 0, "Apply is enabled at start")

    dialog.click(FIRST_EFFECT + 15)
    dialog.wait_for(lambda d: d[APPLY]["enabled"] == 1, "the click to enable Apply")
    dialog.click(APPLY)
    caption, text, owner = dialog.message_box()
    check("slidesaver.vyr" in text.lower(), f"the error box says {text!r}")
    check(owner == dialog.hwnd, "the error box does not belong to the dialog")
    d = dialog.wait_for(lambda d: d[APPLY]["enabled"] == 0, "Apply to stay disabled")
    check(dialog.process.running(), "the dialog closed after the error")
    print(f"Apply without a data file: error box {caption!r}: {text!r}")

    # OK with a change: the error, the dialog stays; a second OK closes.
    dialog.set_text(SPIN, "6")
    dialog.click(OK)
    dialog.message_box()
    dialog.wait_for(lambda d: d[APPLY]["enabled"] == 0, "Apply to stay disabled")
    check(dialog.process.running(), "the dialog closed after the error from OK")
    dialog.click(OK)
    check(dialog.exit_code() == 0, "the second OK did not close the dialog")
    check(not target.exists(), "the dialog created a data file")
    print("OK after the error: the second OK closed without writing")


def test():
    with harness.Session() as s:
        for case in (test_shows_and_applies, test_cancel_and_plain_ok_write_nothing, test_ok_writes_typed_texts,
                     test_spin_buttons_and_short_file, test_no_data_file):
            print(f"-- {case.__name__}")
            case(s)
            s._clean_system_dir()


harness.main(test)
