"""The settings dialog's fonts, page captions and scaling. Fonts cannot be read
across processes, so the configdriver creates the real dialog in its own
process at 96, 120 and 144 DPI and reports it; the saver itself is checked
once with the system set to 144 DPI."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "configdriver"))

import harness  # noqa: E402
from harness import check  # noqa: E402
from configdialog import *  # noqa: E402,F401,F403

# Arial at 11 pixels: the check boxes, radio buttons, spin box, combo box and
# the two explanatory texts; everything else in the page control and the
# buttons at 12 pixels.
SMALL = {SPIN, COMBO, STATIC4, STATIC1, NORMALIZE, RANDOMIZE, SOUND_ON, SOUND_OFF,
         *range(FIRST_EFFECT, FIRST_EFFECT + 16)}
PAGE = {PAGES, GROUP1, GROUP2, GROUP3, GROUP4, GROUP5, LABEL7, LABEL8, LABEL9, STATIC2, STATIC3, STATIC5,
        ED_URL, ED_COMPANY, ED_COPYRIGHT, LABEL1, LABEL2, LABEL3, LABEL4, OK, CANCEL, APPLY}

# Places at 96 DPI of a few controls at every level: form child, page child,
# group child.
PLACES = {
    PAGES: (8, 8, 441, 286), OK: (202, 309, 81, 28), APPLY: (368, 309, 81, 28), BEVEL: (8, 301, 440, 8),
    GROUP2: (8, 108, 417, 97), GROUP5: (7, 10, 418, 101), SPIN: (72, 19, 41, 23), COMBO: (264, 19, 145, 22),
    FIRST_EFFECT + 15: (13, 38, 84, 15), SOUND_OFF: (317, 16, 73, 17), ED_COPYRIGHT: (128, 67, 273, 23),
}
GROWS = {FIRST_EFFECT + 15, SOUND_OFF}


def scaled(value, dpi):
    return (value * dpi + 48) // 96  # MulDiv's rounding for positive values


def check_real_saver_at(s, dpi):
    """The saver itself, with the system set to `dpi`, lays its dialog out for it."""
    with system_dpi(s, dpi):
        s.install()
        dialog = Dialog(s, "/c")
        d = dialog.dump()
        form = d["form"]
        check((form["client_w"], form["client_h"]) == (scaled(456, dpi), scaled(341, dpi)),
              f"saver at {dpi} DPI: client {form['client_w']}x{form['client_h']}")
        for cid in (PAGES, OK, GROUP2, COMBO):
            want = tuple(scaled(v, dpi) for v in PLACES[cid])
            got = (d[cid]["x"], d[cid]["y"], d[cid]["w"], d[cid]["h"])
            check(got == want, f"saver at {dpi} DPI: control {cid} at {got}, expected {want}")
        check(abs(form["x"] + form["w"] / 2 - form["screen_w"] / 2) <= 1, f"saver at {dpi} DPI: not centred")
        dialog.click(CANCEL)
        check(dialog.exit_code() == 0, "Cancel did not end the program")
        print(f"the saver at {dpi} DPI: client {form['client_w']}x{form['client_h']}, controls scaled")


def test():
    with harness.Session() as s:
        check_real_saver_at(s, 144)
        for dpi in (96, 120, 144):
            form, c, order = driver_layout(s, dpi)
            check((form["client_w"], form["client_h"]) == (scaled(456, dpi), scaled(341, dpi)),
                  f"{dpi} DPI: client {form['client_w']}x{form['client_h']}")
            check(form["text"] == CAPTION, f"caption {form['text']!r}")
            for cid in SMALL | PAGE:
                want = -scaled(11 if cid in SMALL else 12, dpi)
                got = (c[cid].get("font"), c[cid].get("font_height"))
                check(got == ("Arial", want), f"{dpi} DPI: control {cid} {c[cid]['text']!r} font {got}, "
                      f"expected Arial {want}")
            check(c[PAGES].get("tabs") == ["Settings", "License Info"], f"page captions {c[PAGES].get('tabs')}")
            for cid, place in PLACES.items():
                want = tuple(scaled(v, dpi) for v in place)
                got = (c[cid]["x"], c[cid]["y"], c[cid]["w"], c[cid]["h"])
                # A check box or radio button may be wider, where its caption needs it.
                if cid in GROWS:
                    fits = got[:2] == want[:2] and got[3] == want[3] and got[2] >= want[2]
                else:
                    fits = got == want
                check(fits, f"{dpi} DPI: control {cid} at {got}, expected {want}")
            effects = [FIRST_EFFECT + k for k in range(16) if k not in HIDDEN_EFFECTS]
            expected = [PAGES, SPIN, COMBO, *effects, NORMALIZE, SOUND_ON, OK, CANCEL]
            check(order == expected, f"{dpi} DPI: tab order {order}, expected {expected}")
            print(f"{dpi} DPI: client {form['client_w']}x{form['client_h']}, fonts, places and tab order as scaled")


harness.main(test)
