"""The password check with "ScreenSaveUsePassword" set and a test PASSWORD.CPL
in the system directory: accepted ends the saver; refused keeps it running
with the cursor hidden again and six more mouse events tolerated; no library,
or one without VerifyScreenSavePwd, ends it; a value of 0 asks nothing; a 1
stored as REG_BINARY or REG_MULTI_SZ, and a value that holds no integer, ask."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fsdriver"))

import harness
from harness import check
import fullscreen_support as fs

SETTLE_S = 2.5
RUNNING_CHECK_S = 1.0


def read_calls(log):
    if not log.exists():
        return []
    return [harness.parse_fields(line) for line in log.read_text().splitlines() if line.startswith("call=")]


def test():
    with harness.Session(1024, 768) as s:
        fs.warm_up(s)
        pictures = fs.make_pictures(s, [("one.jpg", "401x299", "gradient")])
        s.install(vyr=fs.make_vyr(s, "password.vyr", pictures, "--interval", "2"))
        library = s.system_file("PASSWORD.CPL")
        run = [0]

        def start(answer, value_kind, value, cpl):
            run[0] += 1
            log = s.path(f"password-{run[0]}.log")
            s.reg_set(fs.DESKTOP_KEY, "ScreenSaveUsePassword", value_kind, value)
            if library.exists():
                library.unlink()
            if cpl:
                library.write_bytes((s.bin / cpl).read_bytes())
            env = {"SV_TEST_PASSWORD": answer, "SV_TEST_PASSWORD_LOG": "Z:" + str(log).replace("/", "\\")}
            proc = fs.start_saver(s, "/s", env=env)
            return proc, fs.wait_saver_window(s), log

        def ends(proc, what):
            code = proc.wait()
            check(code == 0, f"{what}: exit code {code}, expected 0")

        try:
            # Accepted: one check, with the saver's window as the owner and the cursor shown.
            proc, win, log = start("accept", "REG_DWORD", 1, "svpassword_verify.cpl")
            s.key("space")
            ends(proc, "accepted")
            calls = read_calls(log)
            check(len(calls) == 1, f"accepted: {len(calls)} checks, expected 1")
            check(int(calls[0]["hwnd"]) == win.hwnd, f"checked with window {calls[0]['hwnd']}, not {win.hwnd}")
            check(calls[0]["caption"] == harness.SAVER_CAPTION, f"owner caption {calls[0]['caption']!r}")
            check(calls[0]["count"] == "0", f"cursor display count {calls[0]['count']} during the check, expected 0")
            print("accepted: checked once with the saver's window, cursor shown, exit 0")

            # Refused (Windows NT's REG_SZ "1"): goes on, hidden again, six more events
            # tolerated. Each key and its moves go in one burst, so that no timer tick
            # (which also restores the tolerance) comes between them.
            proc, win, log = start("refuse", "REG_SZ", "1", "svpassword_verify.cpl")
            move = (fs.WM_MOUSEMOVE, 0, (50 << 16) | 60)
            fs.burst_groups(s, win.hwnd, [(fs.WM_KEYDOWN, fs.VK_SPACE, 0, 1), (*move, 6)])
            check(fs.still_running(proc, RUNNING_CHECK_S), "a refused password ended the saver")
            check(len(read_calls(log)) == 1, f"refused: {len(read_calls(log))} checks for one key and six moves")
            fs.burst_groups(s, win.hwnd, [(fs.WM_KEYDOWN, fs.VK_SPACE, 0, 1), (*move, 7)])
            harness.wait_until(lambda: len(read_calls(log)) == 3, 10,
                               what="the second key and the seventh move after it to ask")
            check(fs.still_running(proc, RUNNING_CHECK_S), "a refusal ended the saver")
            calls = read_calls(log)
            check(len(calls) == 3, f"{len(calls)} checks, expected 3")
            # 0 in every check: each refusal had hidden the cursor again.
            counts = [c["count"] for c in calls]
            check(counts == ["0", "0", "0"], f"cursor display counts during the checks: {counts}")
            # A key through the X server is refused too.
            s.key("space")
            harness.wait_until(lambda: len(read_calls(log)) == 4, 10, what="a key through the X server to ask")
            check(fs.still_running(proc, RUNNING_CHECK_S), "a refusal ended the saver")
            s.post(win.hwnd, fs.WM_CLOSE)
            ends(proc, "close after refusals")
            check(not s.screensaver_running(), "the screen-saver-running flag outlived the close")
            print("refused: keeps running, cursor hidden again, six moves tolerated, the seventh asks again")

            # No library, and a library without the export: the saver ends without asking.
            for what, cpl in (("no library", None), ("no export", "svpassword_noexport.cpl")):
                proc, win, log = start("refuse", "REG_DWORD", 1, cpl)
                s.click(1)
                ends(proc, what)
                check(not read_calls(log), f"{what}: something was asked")
                print(f"{what}: ends without a check")

            # Values that ask for no password.
            for kind, value in (("REG_DWORD", 0), ("REG_SZ", "0"), ("REG_MULTI_SZ", "0")):
                proc, win, log = start("refuse", kind, value, "svpassword_verify.cpl")
                s.key("Return")
                ends(proc, f"{kind} {value}")
                check(not read_calls(log), f"{kind} {value!r}: the password was asked for")
                print(f"{kind} {value!r}: ends without a check")

            # A 1 in the other stored forms, and a value that holds no integer, ask.
            for kind, value in (("REG_BINARY", "01000000"), ("REG_MULTI_SZ", "1"), ("REG_SZ", "yes")):
                proc, win, log = start("accept", kind, value, "svpassword_verify.cpl")
                s.key("Return")
                ends(proc, f"{kind} {value}")
                calls = read_calls(log)
                check(len(calls) == 1, f"{kind} {value!r}: {len(calls)} checks, expected 1")
                print(f"{kind} {value!r}: asks once, accepted, exit 0")
        finally:
            s.reg_delete(fs.DESKTOP_KEY, "ScreenSaveUsePassword")


harness.main(test)
