"""Both pages of the settings dialog under Wine, with real key presses for the
keyboard order, saved as pictures (for the README: --docs writes them to
docs/screenshots; --dpi 144 takes them with the system at 144 DPI, named
...-144dpi.png)."""
import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "configdriver"))

import harness  # noqa: E402
from harness import check, wait_until  # noqa: E402
from configdialog import *  # noqa: E402,F401,F403

X11_KEY = r"HKCU\Software\Wine\X11 Driver"


def focus(dialog):
    fields = harness.parse_fields(dialog.driver("focus", dialog.hwnd)[0])
    return int(fields.get("id", "-1"))


def colours(screen, box):
    left, top, right, bottom = box
    return len({screen.pixel(x, y) for y in range(top, bottom, 2) for x in range(left, right, 2)})


def test():
    parser = argparse.ArgumentParser()
    parser.add_argument("--docs", action="store_true", help="write the pictures to docs/screenshots")
    parser.add_argument("--dpi", type=int, default=96, help="the system's DPI while the pictures are taken")
    args, _ = parser.parse_known_args()
    with harness.Session() as s:
        # Wine draws the caption bar itself when no window manager runs. Set
        # before a DPI change: a registry tool run right after the wineserver's
        # restart would wait on a service that holds its output pipe.
        s.reg_set(X11_KEY, "Decorated", "REG_SZ", "N")
        if args.dpi == 96:
            try:
                pages(s, args, "")
            finally:
                s.reg_delete(X11_KEY, "Decorated")
        else:
            with system_dpi(s, args.dpi):
                try:
                    pages(s, args, f"-{args.dpi}dpi")
                finally:
                    s.reg_delete(X11_KEY, "Decorated")


def pages(s, args, suffix):
    out = (harness.REPO / "docs" / "screenshots") if args.docs else (s.build / "screenshots")
    out.mkdir(parents=True, exist_ok=True)
    record = settings_record(interval=8, sequence=0, url=b"http://www.example.com/beach",
                             company=b"Beach Scenes & Co.", copyright=b"Copyright (c) 2003 Beach Scenes")
    vyr = s.path("shots.vyr")
    vyr.write_bytes(data_file(record))
    s.install(vyr=vyr)
    dialog = Dialog(s, "/c")
    wait_until(lambda: focus(dialog) == PAGES, 10, 0.1, "the page control to have the focus")
    d = dialog.dump()
    form = d["form"]
    # The pointer rests on the form beside the buttons: over no control,
    # so that nothing shows a hover highlight, and still over the window,
    # which without a window manager is what receives the keys.
    s.mousemove(form["client_x"] + 20, form["client_y"] + (325 * args.dpi + 48) // 96)
    box = (form["x"], form["y"], form["x"] + form["w"], form["y"] + form["h"])
    first = grab_screen(s)
    check(colours(first, box) > 8, "the first page looks empty")
    first.save_png(out / f"config-settings{suffix}.png", box)

    # Real keys: Tab from the page control into the first page, on to
    # the combo box's edit field, and Shift+Tab back.
    for keys, wanted in (("Tab", {SPIN}), ("Tab", {COMBO, COMBO_EDIT}), ("shift+Tab", {SPIN})):
        s.key(keys)
        wait_until(lambda: focus(dialog) in wanted, 10, 0.1, f"{keys} to focus {wanted}")
    print("Tab and Shift+Tab move the focus in the keyboard order")

    dialog.key(PAGES, VK_RIGHT)
    d = dialog.wait_for(lambda d: d[SHEET2]["visible"] == 1 and d[SHEET1]["visible"] == 0, "page 2")
    check(d[PAGES]["cursel"] == 1, "the second tab is not selected")
    check(d[ED_COMPANY]["text"] == "Beach Scenes & Co.", f"company {d[ED_COMPANY]['text']!r}")
    second = wait_until(lambda: (lambda g: g if g.region(*box) != first.region(*box) else None)(grab_screen(s)),
                        10, 0.2, "the second page on the screen")
    check(colours(second, box) > 8, "the second page looks empty")
    second.save_png(out / f"config-license{suffix}.png", box)
    print(f"pictures of both pages in {out}")

    # The focus left the hidden page for the page control; on the second
    # page nothing takes it (the edits are disabled), so Tab goes on to
    # OK and Cancel, and Enter presses the focused button.
    check(focus(dialog) == PAGES, f"after the page change the focus is on {focus(dialog)}")
    # Ctrl+Tab turns the pages from anywhere in the dialog.
    for wanted in (SHEET1, SHEET2):
        s.key("ctrl+Tab")
        dialog.wait_for(lambda d: d[wanted]["visible"] == 1, f"Ctrl+Tab to show page {wanted}")
    check(focus(dialog) == PAGES, f"after Ctrl+Tab the focus is on {focus(dialog)}")
    for wanted in (OK, CANCEL):
        s.key("Tab")
        wait_until(lambda: focus(dialog) == wanted, 10, 0.1, f"Tab to focus {wanted}")
    before = stamp(s.system_file("slidesaver.vyr"))
    s.key("Return")
    check(dialog.exit_code() == 0, "Enter on Cancel did not end the program")
    check(stamp(s.system_file("slidesaver.vyr")) == before, "Cancel wrote the file")
    print("Enter pressed the focused Cancel button")


harness.main(test)
