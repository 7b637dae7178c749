"""The settings dialog's fonts, page captions and scaling. Fonts cannot be read
across processes, so the configdriver creates the real dialog in its own
process at 96, 120 and 144 DPI and reports it; the saver itself is checked
once with the system set to 144 DPI."""
import json
import shutil
import subprocess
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


def scaled(value, dpi):
    return (value * dpi + 48) // 96  # MulDiv's rounding for positive values


def layout(s, dpi):
    exe = s.bin / "configdriver.exe"
    check(exe.exists(), f"{exe} is not built")
    out = s.scratch / f"layout{dpi}.out"
    with open(out, "wb") as sink:
        subprocess.run([s.wine, str(exe), "layout", str(dpi)], env=s.env(), stdout=sink,
                       stderr=subprocess.DEVNULL, timeout=60)
    rows = [json.loads(l) for l in out.read_text(encoding="utf-8").splitlines() if l.startswith("{")]
    check(rows and rows[0].get("depth") == 0, f"layout {dpi} printed no dialog")
    order = next((r["tab_order"] for r in rows if "tab_order" in r), None)
    controls = {r["id"]: r for r in rows[1:] if "id" in r}
    return rows[0], controls, order


DESKTOP = r"HKCU\Control Panel\Desktop"


def restart_wineserver(s):
    """The system DPI is read when the wineserver starts. The new server is a
    persistent one with no pipe of ours, like the session's first: a server
    that a later wine run started would hold that run's output pipe open."""
    server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    for flag in ("-k", "-w", "-p"):
        subprocess.run([server, flag], env=s.env(), timeout=60, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def log_pixels(s):
    r = subprocess.run([s.wine, "reg", "query", DESKTOP, "/v", "LogPixels"], env=s.env(), capture_output=True,
                       timeout=60)
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "LogPixels":
            return int(parts[2], 0)
    return None


def check_real_saver_at(s, dpi):
    """The saver itself, with the system set to `dpi`, lays its dialog out for it."""
    previous = log_pixels(s)
    try:
        s.reg_set(DESKTOP, "LogPixels", "REG_DWORD", dpi)
        restart_wineserver(s)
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
    finally:
        if previous is None:
            s.reg_delete(DESKTOP, "LogPixels")
        else:
            s.reg_set(DESKTOP, "LogPixels", "REG_DWORD", previous)
        restart_wineserver(s)


def test():
    with harness.Session() as s:
        check_real_saver_at(s, 144)
        for dpi in (96, 120, 144):
            form, c, order = layout(s, dpi)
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
                check(got == want, f"{dpi} DPI: control {cid} at {got}, expected {want}")
            effects = [FIRST_EFFECT + k for k in range(16) if k not in HIDDEN_EFFECTS]
            expected = [PAGES, SPIN, COMBO, *effects, NORMALIZE, SOUND_ON, OK, CANCEL]
            check(order == expected, f"{dpi} DPI: tab order {order}, expected {expected}")
            print(f"{dpi} DPI: client {form['client_w']}x{form['client_h']}, fonts, places and tab order as scaled")


harness.main(test)
