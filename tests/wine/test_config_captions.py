"""Every caption of the settings dialog shows whole at 96 and 144 DPI, in the
real saver with the system set to that DPI: a text's width on one line in its
font (Arial, or the stand-in that Wine renders for it) lies within its control,
and no check box or radio button draws its caption into its right edge (where
the caption would be cut). A control grows to the right from its place for
that, and no captioned control overlaps another that shows beside it."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "configdriver"))

import harness  # noqa: E402
from harness import check  # noqa: E402
from configdialog import *  # noqa: E402,F401,F403

BS_TYPE, BS_CHECKBOX, BS_RADIOBUTTON = 0xF, 0x2, 0x4
DARK = 110  # every channel below this: a pixel of black text


def overlap(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and a["y"] < b["y"] + b["h"] and \
        b["y"] < a["y"] + a["h"]


def screen_origin(d, c):
    """The top-left corner of control c on the screen."""
    x, y = d["form"]["client_x"] + c["x"], d["form"]["client_y"] + c["y"]
    parent = c["parent_id"]
    while parent:
        x, y = x + d[parent]["x"], y + d[parent]["y"]
        parent = d[parent]["parent_id"]
    return x, y


def rightmost_dark(shot, left, top, width, height):
    for x in range(left + width - 1, left - 1, -1):
        if any(all(v < DARK for v in shot.pixel(x, y)) for y in range(top, top + height)):
            return x - left
    return -1


def check_at(s, dpi, sizes):
    s.install()
    dialog = Dialog(s, "/c")
    d = dialog.dump()
    shot = grab_screen(s)
    controls = [c for cid, c in d.items() if cid != "form"]
    marked = [c for c in controls if c["visible"] and c["text"] and c["class"].lower() == "button"
              and c["style"] & BS_TYPE in (BS_CHECKBOX, BS_RADIOBUTTON)]
    check(len(marked) == 16, f"{dpi} DPI: {len(marked)} check boxes and radio buttons shown, expected 16")
    for c in marked:
        x, y = screen_origin(d, c)
        right = rightmost_dark(shot, x, y, c["w"], c["h"])
        check(0 <= right < c["w"] - 2, f"{dpi} DPI: control {c['id']} {c['text']!r}, {c['w']} wide, draws its "
              f"caption up to x={right}: cut at its right edge")
    texts = [c for c in controls if c["text"] and c["class"].lower() == "static"]
    for c in texts:
        need = sizes[c["id"]]["text_w"]
        check(need <= c["w"], f"{dpi} DPI: text {c['id']} {c['text']!r} is {c['w']} wide, needs {need}")
    for i, a in enumerate(controls):
        for b in controls[i + 1:]:
            # The empty labels of the second page overlap in their own places.
            # The pages lie over the page control and the spin box's buttons inside it, by design.
            if a["visible"] and b["visible"] and a["parent_id"] == b["parent_id"] and (a["text"] or b["text"]) \
                    and not {a["id"], b["id"]} & {PAGES, SHEET1, SHEET2, SPIN_BUTTONS}:
                check(not overlap(a, b), f"{dpi} DPI: controls {a['id']} {a['text']!r} and {b['id']} "
                      f"{b['text']!r} overlap")
    dialog.click(CANCEL)
    check(dialog.exit_code() == 0, "Cancel did not end the program")
    print(f"{dpi} DPI: {len(marked)} check boxes and radio buttons and {len(texts)} texts show their captions "
          "whole; no captioned control overlaps another")


def test():
    with harness.Session() as s:
        for dpi in (96, 144):
            # The caption widths in each control's font, from the configdriver's own
            # dialog at that DPI (fonts cannot be read across processes).
            form, sizes, order = driver_layout(s, dpi)
            if dpi == 96:
                check_at(s, dpi, sizes)
            else:
                with system_dpi(s, dpi):
                    check_at(s, dpi, sizes)


harness.main(test)
