"""Every caption of the settings dialog fits its control at 96 and 144 DPI: the
text's width on one line in the control's font (Arial, or the stand-in that
Wine renders for it) lies within the control, after the mark of a check box or
radio button; a control grows to the right from its place for it, and no two
controls that show side by side overlap. The configdriver creates the real
dialog in its own process (fonts cannot be read across processes)."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "configdriver"))

import harness  # noqa: E402
from harness import check  # noqa: E402
from configdialog import *  # noqa: E402,F401,F403

BS_TYPE, BS_CHECKBOX, BS_RADIOBUTTON = 0xF, 0x2, 0x4


def scaled(value, dpi):
    return (value * dpi + 48) // 96


def overlap(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and a["y"] < b["y"] + b["h"] and \
        b["y"] < a["y"] + a["h"]


def test():
    with harness.Session() as s:
        for dpi in (96, 144):
            form, by_id, order = driver_layout(s, dpi)
            controls = list(by_id.values())
            # The mark of a check box or radio button and the gap after it.
            mark = scaled(13, dpi) + scaled(4, dpi)
            fitted = 0
            for c in controls:
                kind = c["style"] & BS_TYPE
                marked = c["class"].lower() == "button" and kind in (BS_CHECKBOX, BS_RADIOBUTTON)
                if not c.get("text") or not (marked or c["class"].lower() == "static"):
                    continue
                check("text_w" in c, f"{dpi} DPI: control {c['id']} reports no caption width")
                need = c["text_w"] + (mark if marked else 0)
                check(need <= c["w"], f"{dpi} DPI: control {c['id']} {c['text']!r} is {c['w']} wide, its caption "
                      f"needs {need}")
                fitted += 1
            check(fitted >= 20, f"{dpi} DPI: only {fitted} captions checked")
            shown = [c for c in controls if c["visible"] and c["id"] not in (SHEET1, SHEET2, SPIN_BUTTONS)]
            for i, a in enumerate(shown):
                for b in shown[i + 1:]:
                    if a["parent_id"] == b["parent_id"] and a["id"] != b["id"]:
                        check(not overlap(a, b), f"{dpi} DPI: controls {a['id']} {a['text']!r} and {b['id']} "
                              f"{b['text']!r} overlap")
            print(f"{dpi} DPI: {fitted} captions fit their controls; no two controls side by side overlap")


harness.main(test)
